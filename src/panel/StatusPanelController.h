#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class GroupStore;
class MenuPanel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class RunningApps;
class StatusPanel;
class QWidget;
struct RunningApplication;

/// The tray icon and the panel that drops from it. Keeps the panel fitted to its content
/// and placed under the icon, and closes it on Escape, when focus goes to another
/// application, or when another application becomes active ("--keep-open" keeps it).
/// A moment after it closed, the panel is released with what it drew, and made again when
/// the pointer next reaches the icon.
class StatusPanelController : public QObject
{
    Q_OBJECT
public:
    StatusPanelController(GroupStore *store, RunningApps *running, const QStringList &arguments,
                          QObject *parent = nullptr);
    ~StatusPanelController() override;

    void show();
    void close();
    void togglePanel();
    /** A click on an icon the desktop draws for Ostrel instead of a tray icon (GNOME's top
     *  bar): the panel opens or closes as for a click on the tray icon. */
    void iconClicked();
    /** How soon after the panel closed a click on that icon counts as the one that closed it. */
    static constexpr int kSameClickMs = 400;
    /** Shows the panel if, `waitMs` after now, no tray shows Ostrel's icon and `standIn` (an
     *  icon the desktop draws instead) says there is none either: a start then shows something. */
    void showIfNoTrayAfter(int waitMs, std::function<bool()> standIn);
    static constexpr int kTrayWaitMs = 3000;

    bool isPanelVisible() const;
    bool keepOpen() const { return m_keepOpen; }
    /** The panel and its content, made on first use. */
    StatusPanel *panel();
    MenuPanel *menuPanel();
    /** What the panel's edit actions call; kept for a panel made later. */
    void setOpenEditor(std::function<void(std::optional<QUuid>)> openEditor);
    /** Where a group made by the panel's "+" goes to be named. */
    void setNameNewGroup(std::function<void(const QUuid &)> nameNewGroup);
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    /** Says by the tray icon that `apps` of `group` could not be started: their entries are
     *  gone. The text is also the last one kept for tests (`lastNotice`). */
    void showMissingApps(const QString &group, const QStringList &apps);
    /** Says by the tray icon that `app` of `group` (empty when opened alone) could not be
     *  started, and why; kept as `lastNotice` too. */
    void showLaunchFailure(const QString &group, const QString &app, const QString &reason);
    QString lastNotice() const { return m_lastNotice; }
    /** The icon's right-click menu; the caller keeps it alive. */
    void setTrayMenu(QMenu *menu);

    /** How long a closed panel is kept before it is released (a quick reopen finds it). */
    static constexpr int kReleaseDelayMs = 1000;
    void setReleaseDelay(int ms);

Q_SIGNALS:
    /** The closed panel is gone, and the memory it held was handed back. */
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Looks at the tray around the icon and draws the icon's ink for it.
    void seeTray();

private:
    void ensurePanel();
    void prepare();
    void release();
    void watchTrayIcon();
    void fitToContent();
    void scheduleFit();
    /// What the panel hangs from now: the tray icon, the pointer after a click, or nothing.
    std::optional<QRect> currentAnchor() const;
    void installClosingRules();
    void removeClosingRules();
    void otherApplicationActivated(const RunningApplication &app);

    GroupStore *m_store = nullptr;
    RunningApps *m_running = nullptr;
    std::function<void(std::optional<QUuid>)> m_openEditor;
    std::function<void(const QUuid &)> m_nameNewGroup;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QWidget> m_trayWidget; ///< the XEmbed icon's window
    bool m_watchingTrayIcon = false; ///< for the pointer, until the panel exists
    QTimer *m_releaseTimer = nullptr;
    StatusPanel *m_panel = nullptr;
    MenuPanel *m_menu = nullptr;
    bool m_keepOpen = false;
    bool m_rulesInstalled = false;
    bool m_fitQueued = false;
    bool m_fromClick = false;
    std::optional<QRect> m_anchor; ///< taken when the panel opened
    bool m_panelHadFocus = false;
    int m_showCount = 0;
    QList<QMetaObject::Connection> m_ruleConnections;
    QElapsedTimer m_clickTimer;
    QElapsedTimer m_shownAt;
    QElapsedTimer m_closedAt;
    QPointer<QObject> m_trayMenu; ///< compared only: it may be half destroyed when an event comes
    QElapsedTimer m_trayMenuShown;
    bool m_trayMenuKept = false;
    QString m_lastNotice;
};
