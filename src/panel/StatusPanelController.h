#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class GroupStore;
class MenuPanel;
class QSystemTrayIcon;
class RunningApps;
class StatusPanel;
struct RunningApplication;

/// The tray icon and the panel that drops from it. Keeps the panel fitted to its content
/// and placed under the icon, and closes it on Escape, when focus goes to another
/// application, or when another application becomes active ("--keep-open" keeps it).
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

    bool isPanelVisible() const;
    bool keepOpen() const { return m_keepOpen; }
    StatusPanel *panel() const { return m_panel; }
    MenuPanel *menuPanel() const { return m_menu; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToContent();
    void scheduleFit();
    void installClosingRules();
    void removeClosingRules();
    void otherApplicationActivated(const RunningApplication &app);

    QSystemTrayIcon *m_tray = nullptr;
    StatusPanel *m_panel = nullptr;
    MenuPanel *m_menu = nullptr;
    bool m_keepOpen = false;
    bool m_rulesInstalled = false;
    bool m_fitQueued = false;
    bool m_fromClick = false;
    QList<QMetaObject::Connection> m_ruleConnections;
    QElapsedTimer m_clickTimer;
};
