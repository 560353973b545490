#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class EditorView;
class GroupStore;
#include "platform/LoginItem.h"
class QTimer;
class QWidget;
class RunningApps;

/// Owns the editor window: made on the first show() and kept, hidden when closed, for the
/// life of the process. Its frame is saved under "OstrelEditor" in the settings file.
class EditorWindowController : public QObject
{
    Q_OBJECT
public:
    /// `loginItem` defaults to the XDG autostart entry.
    EditorWindowController(GroupStore *store, RunningApps *running, std::unique_ptr<LoginItem> loginItem = {},
                           QObject *parent = nullptr);
    ~EditorWindowController() override;

    void show();

    QWidget *window() const { return m_window; }
    EditorView *view() const { return m_view; }
    /// The autostart entry the editor's settings menu switches; the tray menu shares it.
    LoginItem *loginItem() const { return m_loginItem.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveFrame();

    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    std::unique_ptr<LoginItem> m_loginItem;
    QPointer<QWidget> m_window;
    EditorView *m_view = nullptr;
    QTimer *m_saveTimer = nullptr;
};
