#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <optional>

class EditorView;
class GroupStore;
#include "platform/LoginItem.h"
class QTimer;
class QWidget;
class RunningApps;

/// Owns the editor window: made on show(), and released a moment after it is closed, with
/// the caches its views filled, so that a closed editor costs no memory. What the window
/// shows lives in the store (edits are saved as they are made, the selected group is the
/// store's), so a window made again shows the same. Its frame is saved under "OstrelEditor"
/// in the settings file.
class EditorWindowController : public QObject
{
    Q_OBJECT
public:
    /// `loginItem` defaults to the XDG autostart entry.
    EditorWindowController(GroupStore *store, RunningApps *running, std::unique_ptr<LoginItem> loginItem = {},
                           QObject *parent = nullptr);
    ~EditorWindowController() override;

    void show();
    /// The selected group's name field takes the keyboard (after `show`, for a group just made).
    void focusGroupName();

    /// The window, null while the editor is closed and released.
    QWidget *window() const { return m_window; }
    EditorView *view() const { return m_view; }
    /// The autostart entry the editor's settings menu switches; the tray menu shares it.
    LoginItem *loginItem() const { return m_loginItem.get(); }

    /// How long a closed window is kept before it is released (a quick reopen finds it).
    static constexpr int kReleaseDelayMs = 1000;
    void setReleaseDelay(int ms);

Q_SIGNALS:
    /// The closed window is gone, and the memory it held was handed back.
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void release();
    void saveFrame();

    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    std::unique_ptr<LoginItem> m_loginItem;
    QPointer<QWidget> m_window;
    EditorView *m_view = nullptr; ///< inside m_window
    QTimer *m_saveTimer = nullptr;
    QTimer *m_releaseTimer = nullptr;
    std::optional<QPoint> m_position; ///< where the released window was left
    QElapsedTimer m_showTimer; ///< from show() to the first paint, for benchmarks
};
