#include "app/AppDelegate.h"

#include "app/ControlServer.h"
#include "app/Switches.h"
#include "control/GroupActions.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "platform/PlatformServices.h"
#include "style/Theme.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApp, "ostrel.app", QtWarningMsg)

AppDelegate::AppDelegate(const QStringList &arguments, QObject *parent)
    : QObject(parent), m_arguments(arguments)
{
    Theme::registerFonts();

    HotkeyManager::shared().setService(PlatformServices::createGlobalKeyService(this));
    m_store = std::make_unique<GroupStore>();
    m_store->setActionHandler([](GroupHotkeyAction action, const AppGroup &group) {
        switch (action) {
        case GroupHotkeyAction::open: GroupActions::open(group); break;
        case GroupHotkeyAction::hide: GroupActions::toggleHidden(group); break;
        case GroupHotkeyAction::quit: GroupActions::quit(group); break;
        }
    });

    m_workspace = PlatformServices::createWorkspaceService(this);
    Workspace::setService(m_workspace);
    Workspace::setBeeper([] { QApplication::beep(); });
    m_running = std::make_unique<RunningApps>(m_workspace);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attachControl(ControlServer *control)
{
    control->onShowPanel = [] { qCInfo(lcApp) << "show the panel"; };
    control->onShowEditor = [] { qCInfo(lcApp) << "show the editor"; };
}

std::optional<int> AppDelegate::applicationDidFinishLaunching()
{
    const Switches switches(m_arguments);
    qCInfo(lcApp) << "ready:" << m_store->groups().size() << "groups," << m_store->failedHotkeys().size()
                  << "shortcuts failed," << m_running->hiddenByBundleID().size() << "apps running";
    return std::nullopt;
}
