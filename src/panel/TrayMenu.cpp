/*
 * Builds the tray menu once and routes its entries to callbacks, while the login entry works on
 * the login item directly. The check mark is re-read from that item at construction, before each
 * showing and after a toggle, so the menu keeps no setting of its own.
 */
#include "panel/TrayMenu.h"

#include "platform/LoginItem.h"

#include <QLoggingCategory>
#include <QSignalBlocker>

Q_LOGGING_CATEGORY(lcTrayMenu, "ostrel.panel", QtWarningMsg)

TrayMenu::TrayMenu(Actions actions, LoginItem *loginItem, QWidget *parent)
    : QMenu(parent), m_actions(std::move(actions)), m_loginItem(loginItem)
{
    setAccessibleName(tr("Ostrel"));
    m_show = addAction(tr("Show groups"), this, [this] {
        if (m_actions.showGroups)
            m_actions.showGroups();
    });
    m_edit = addAction(tr("Edit groups…"), this, [this] {
        if (m_actions.editGroups)
            m_actions.editGroups();
    });
    addSeparator();
    m_launch = addAction(tr("Launch at login"));
    m_launch->setCheckable(true);
    // With no login item the entry stays in the menu, greyed out and unticked.
    m_launch->setEnabled(m_loginItem != nullptr);
    refreshLaunchState();
    connect(m_launch, &QAction::toggled, this, &TrayMenu::launchToggled);
    addSeparator();
    m_quit = addAction(tr("Quit Ostrel"), this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    // The editor's settings menu may have changed the autostart entry since.
    connect(this, &QMenu::aboutToShow, this, &TrayMenu::refreshLaunchState);
}

void TrayMenu::refreshLaunchState()
{
    // setChecked() emits toggled when the state changes; unblocked, a mere refresh would reach
    // launchToggled() and write the setting back.
    const QSignalBlocker block(m_launch);
    m_launch->setChecked(m_loginItem && m_loginItem->isEnabled());
}

void TrayMenu::launchToggled(bool on)
{
    if (!m_loginItem)
        return;
    QString error;
    // If ticking fails and the item still reports false, the refresh below clears the mark again.
    if (!m_loginItem->setEnabled(on, &error))
        qCWarning(lcTrayMenu).noquote() << "launch at login:" << error;
    // The check mark shows what the session will do, not what was asked.
    refreshLaunchState();
}
