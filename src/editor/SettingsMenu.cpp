/*
 * Shows a gear button whose popup menu holds one checkable action tied to the login item. A toggle
 * by the user runs onToggled, which asks the login item to change, while opening the menu reads
 * the real state back into the check mark. Both write-backs block the action's signals, so only a
 * real toggle reaches the login item. The login item is held as a plain pointer: it must outlive
 * this button or be null, in which case toggling changes the check mark alone.
 */
#include "editor/SettingsMenu.h"

#include "platform/LoginItem.h"
#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>

Q_LOGGING_CATEGORY(lcSettingsMenu, "ostrel.editor", QtWarningMsg)

SettingsMenu::SettingsMenu(LoginItem *loginItem, bool launchState, QWidget *parent)
    : QAbstractButton(parent), m_loginItem(loginItem), m_menu(new QMenu(this))
{
    setToolTip(tr("Settings"));
    setAccessibleName(tr("Settings"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_launch = m_menu->addAction(tr("Launch at login"));
    m_launch->setCheckable(true);
    m_launch->setChecked(launchState);
    // toggled, not triggered: the first value is set above, before anything listens.
    connect(m_launch, &QAction::toggled, this, &SettingsMenu::onToggled);
    // The tray's menu may have changed the autostart entry since.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (!m_loginItem)
            return;
        // Without the blocker, correcting the mark would emit toggled and make onToggled write the
        // setting just read.
        const QSignalBlocker block(m_launch);
        m_launch->setChecked(m_loginItem->isEnabled());
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The menu opens upwards: the point lies one menu height above the button's top left
        // corner, so a 40-pixel menu ends where the button begins.
        m_menu->popup(mapToGlobal(QPoint(0, -m_menu->sizeHint().height())));
    });
}

void SettingsMenu::onToggled(bool on)
{
    if (!m_loginItem)
        return;
    QString error;
    if (m_loginItem->setEnabled(on, &error))
        return;
    qCWarning(lcSettingsMenu).noquote() << "launch at login:" << error;
    // The check mark shows what the session will do, not what was asked.
    const QSignalBlocker block(m_launch);
    // Reached only when the change failed; unblocked, putting the mark back would call onToggled
    // again and repeat the attempt.
    m_launch->setChecked(m_loginItem->isEnabled());
}

QSize SettingsMenu::sizeHint() const
{
    const int side = qCeil(Symbols::boxFor(15));
    return {side, side};
}

void SettingsMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 6);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    Symbols::paint(&p, rect(), QStringLiteral("gearshape"), Theme::color(Theme::Role::ink, this), 15, QFont::Normal);
}
