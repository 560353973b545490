#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class ControlServer;
class DesktopShortcutService;
class EditorWindowController;
class GroupStore;
class LaunchReports;
class RunningApps;
class StatusPanelController;
class TrayMenu;
class WorkspaceService;

/// Creates Ostrel's long-lived objects in a fixed order and honours the start-up switches.
/// Shortcuts work from the end of construction on, before any window exists.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate(const QStringList &arguments, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// Runs once the event loop is about to start. Returns an exit status when the process
    /// should end instead of running (snapshot mode).
    std::optional<int> applicationDidFinishLaunching();

    /// Lets the command line show the panel and the editor.
    void attachControl(ControlServer *control);

    GroupStore *store() const { return m_store.get(); }
    RunningApps *running() const { return m_running.get(); }
    StatusPanelController *statusPanel() const { return m_statusPanel.get(); }
    EditorWindowController *editor() const { return m_editor.get(); }

private:
    QStringList m_arguments;
    WorkspaceService *m_workspace = nullptr;
    std::unique_ptr<DesktopShortcutService> m_desktopShortcuts; ///< the store asks it; outlives it
    std::unique_ptr<GroupStore> m_store;
    std::unique_ptr<RunningApps> m_running;
    std::unique_ptr<LaunchReports> m_launchReports;
    std::unique_ptr<StatusPanelController> m_statusPanel;
    std::unique_ptr<EditorWindowController> m_editor;
    bool m_firstStart = false; ///< neither groups nor settings existed: a new user
    std::unique_ptr<TrayMenu> m_trayMenu; ///< declared last, so gone before the login item it switches
};
