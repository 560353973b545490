/*
 * Builds the application's long-lived objects in two stages and wires them together. The
 * constructor sets up what shortcuts need: the key service, the store, the workspace service and
 * the objects that watch it. applicationDidFinishLaunching() then sets the theme, ends early for a
 * snapshot, and otherwise makes the editor, the panel and the tray menu. These reach each other
 * through callbacks and the shared AppActions hub. The order matters in both stages, since later
 * objects take pointers to earlier ones, and the start-up switches are read last, when there are
 * windows to show.
 */
#include "app/AppDelegate.h"

#include "app/AppActions.h"
#include "app/ControlServer.h"
#include "app/Snapshot.h"
#include "app/Switches.h"
#include "control/GroupActions.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "editor/EditorWindowController.h"
#include "hotkeys/Hotkey.h"
#include "hotkeys/HotkeyManager.h"
#include "model/AppPaths.h"
#include "model/GroupStore.h"
#include "panel/MenuPanel.h"
#include "panel/StatusPanelController.h"
#include "panel/TrayMenu.h"
#include "platform/linux/DesktopAppearance.h"
#include "platform/DesktopShortcutService.h"
#include "platform/GlobalKeyService.h"
#include "platform/PlatformServices.h"
#include "platform/gnome/GnomeShellExtension.h"
#include "platform/gnome/GnomeShellStatusIcon.h"
#include "style/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

// The threshold is warning, so the qCInfo lines below stay silent until a logging rule such as
// "ostrel.app.info=true" turns them on.
Q_LOGGING_CATEGORY(lcApp, "ostrel.app", QtWarningMsg)

AppDelegate::AppDelegate(const QStringList &arguments, QObject *parent)
    : QObject(parent), m_arguments(arguments)
{
    Theme::registerFontsOnFirstUse();
    // Read before anything is written: the first start writes the settings.
    m_firstStart = !QFileInfo::exists(AppPaths::groupsFile()) && !QFileInfo::exists(AppPaths::settingsFile());

    // A snapshot pictures the shortcuts without taking them from a running Ostrel.
    HotkeyManager::shared().setService(Snapshot::isRequested(arguments) ? new InertGlobalKeyService(this)
                                                                        : PlatformServices::createGlobalKeyService(this));
    m_store = std::make_unique<GroupStore>();
    // New groups get defaults the desktop leaves free; where it cannot be asked, GNOME is
    // known to hold Super+1…9 for its dash.
    if (!Snapshot::isRequested(arguments))
        m_desktopShortcuts = PlatformServices::createDesktopShortcutService(HotkeyManager::shared().service());
    // The store gets a plain pointer, which is null for a snapshot. The delegate keeps ownership.
    m_store->setDesktopShortcuts(m_desktopShortcuts.get());
    // Decided apart from the service above, so it applies in a snapshot too, where no desktop
    // service was made.
    if (PlatformServices::desktopHoldsSuperDigits())
        m_store->setDefaultExtraModifiers(Hotkey::Control);
    // The hide shortcut runs toggleHidden, so the same key hides a group and brings it back; the
    // command line keeps the two apart as "hide" and "toggle-hidden".
    m_store->setActionHandler([](GroupHotkeyAction action, const AppGroup &group) {
        switch (action) {
        case GroupHotkeyAction::open: GroupActions::open(group); break;
        case GroupHotkeyAction::hide: GroupActions::toggleHidden(group); break;
        case GroupHotkeyAction::quit: GroupActions::quit(group); break;
        }
    });

    // The service is a plain pointer made with this object as its parent. QObject deletes children
    // only after the members are gone, so RunningApps and LaunchReports, which hold the same
    // pointer, go first.
    m_workspace = PlatformServices::createWorkspaceService(this);
    Workspace::setService(m_workspace);
    Workspace::setBeeper([] { QApplication::beep(); });
    m_running = std::make_unique<RunningApps>(m_workspace);
    m_launchReports = std::make_unique<LaunchReports>(m_workspace);
    Workspace::setLaunchReports(m_launchReports.get());
}

// Defined here because the header only forward-declares the classes its unique_ptr members hold,
// and deleting them needs the full types.
AppDelegate::~AppDelegate() = default;

void AppDelegate::attachControl(ControlServer *control)
{
    // A request can arrive before applicationDidFinishLaunching() has made the panel; it is then
    // logged and dropped. The callback holds this delegate, so it must not be called once the
    // delegate is gone.
    control->onShowPanel = [this] {
        qCInfo(lcApp) << "show the panel";
        if (m_statusPanel)
            m_statusPanel->show();
    };
    // The command line's show-editor behaves as the panel's edit action with no group named.
    control->onShowEditor = [] {
        qCInfo(lcApp) << "show the editor";
        AppActions::shared().openEditor(std::nullopt);
    };
}

std::optional<int> AppDelegate::applicationDidFinishLaunching()
{
    const Switches switches(m_arguments);
    qCInfo(lcApp) << "ready:" << m_store->groups().size() << "groups," << m_store->failedHotkeys().size()
                  << "shortcuts failed," << m_running->hiddenByBundleID().size() << "apps running";

    // Dark when asked; else the desktop's preference, followed when it changes. The tray
    // picture follows the desktop's preference in any case.
    auto *appearance = new DesktopAppearance(this);
    // The current value is pushed in by hand because the signal reports only later changes.
    Theme::setDesktopPrefersDark(appearance->prefersDark());
    connect(appearance, &DesktopAppearance::changed, this, [](bool dark) { Theme::setDesktopPrefersDark(dark); });
    Theme::setDesktopAccent(appearance->accent());
    connect(appearance, &DesktopAppearance::accentChanged, this, [](const QColor &accent) { Theme::setDesktopAccent(accent); });
    connect(appearance, &DesktopAppearance::textSizeChanged, this, [](double points) { Theme::setDesktopTextPoints(points); });
    if (switches.has("--dark"))
        Theme::forceDark();
    // Applied once the preference, accent and switch are known, and before the snapshot or a
    // window is made, so that both start with the right look.
    Theme::applyToApplication();

    // The test is whether a status is present, not its value: an exit status of 0 also returns
    // here. The editor, panel and tray menu then stay null.
    if (const auto status = Snapshot::runIfRequested(m_arguments, m_store.get(), m_running.get()))
        return status;

    // Made before the tray menu, which takes the editor's login item below.
    m_editor = std::make_unique<EditorWindowController>(m_store.get(), m_running.get());

    m_statusPanel = std::make_unique<StatusPanelController>(m_store.get(), m_running.get(), m_arguments);
    m_statusPanel->setOpenEditor([](std::optional<QUuid> id) { AppActions::shared().openEditor(id); });
    m_statusPanel->setNameNewGroup([](const QUuid &id) { AppActions::shared().openEditorToName(id); });
    TrayMenu::Actions trayActions;
    trayActions.showGroups = [panel = m_statusPanel.get()] { panel->show(); };
    trayActions.editGroups = [] { AppActions::shared().openEditor(std::nullopt); };
    trayActions.quit = [] { QCoreApplication::quit(); };
    m_trayMenu = std::make_unique<TrayMenu>(std::move(trayActions), m_editor->loginItem());
    m_statusPanel->setTrayMenu(m_trayMenu.get());
    Workspace::setMissingReporter([panel = m_statusPanel.get()](const QString &group, const QStringList &apps) {
        panel->showMissingApps(group, apps);
    });
    Workspace::setLaunchFailureReporter([panel = m_statusPanel.get()](const QString &group, const QString &app, const QString &reason) {
        panel->showLaunchFailure(group, app, reason);
    });

    AppActions &hub = AppActions::shared();
    hub.panel = m_statusPanel.get();
    hub.store = m_store.get();
    hub.editor = m_editor.get();
    // The hub is shared and can outlast the editor, and a std::function is not cleared when its
    // target dies. The QPointer turns null then, so a late call does nothing.
    hub.showEditor = [editor = QPointer<EditorWindowController>(m_editor.get())] {
        if (editor)
            editor->show();
    };
    hub.focusGroupName = [editor = QPointer<EditorWindowController>(m_editor.get())] {
        if (editor)
            editor->focusGroupName();
    };

    if (switches.has("--open-panel")) {
        const QList<AppGroup> &groups = m_store->groups();
        // With three groups or more the third is expanded (index 2); with fewer, none is. The
        // optional is spelled out so that both branches have one type.
        m_store->setExpandedGroupID(groups.size() >= 3 ? std::optional<QUuid>(groups.at(2).id) : std::nullopt);
        m_statusPanel->show();
        if (switches.has("--collapse-later"))
            QTimer::singleShot(3000, this, [this] { m_store->setExpandedGroupID(std::nullopt); });
    }
    // GNOME has no tray: Ostrel's extension puts the icon in the top bar, and its clicks come here.
    if (GnomeShellExtension::isGnomeSession()) {
        // The panel is the receiver, so Qt drops the connection when the panel is destroyed.
        auto *topBarIcon = new GnomeShellStatusIcon(this);
        connect(topBarIcon, &GnomeShellStatusIcon::clicked, m_statusPanel.get(), &StatusPanelController::iconClicked);
    }
    // A new user sees where groups are made, not only a small icon (or, with no tray, nothing).
    if (switches.has("--show-editor") || m_firstStart) {
        if (m_firstStart)
            qCInfo(lcApp) << "first start: showing the editor";
        // Does not exclude --open-panel: on a first start with that switch, both the panel and the
        // editor come up.
        m_editor->show();
    } else if (!switches.has("--open-panel")) {
        // Without a tray a start would show nothing at all: the panel says Ostrel is there.
        m_statusPanel->showIfNoTrayAfter(StatusPanelController::kTrayWaitMs, [] {
            // Passed as a function, not a value, so an icon that appears after this point can
            // still count. Outside GNOME it is false.
            return GnomeShellExtension::isGnomeSession() && GnomeShellStatusIcon::isShown();
        });
    }
    return std::nullopt;
}
