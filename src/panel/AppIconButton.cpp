/*
 * Draws one app as a button from values taken once at construction: the app item, its running
 * state and the badge text. Painting, the tooltip and the menu's enabled entries all use that
 * stored state, and nothing here refreshes it, so showing a new state takes a new button. Clicks
 * and menu entries pass the app on to GroupActions, while a change signalled by AppIcons only
 * triggers a repaint.
 */
#include "panel/AppIconButton.h"

#include "control/GroupActions.h"
#include "style/AppIcons.h"
#include "style/RunningDot.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>

// Without a RunningApps the app counts as not running. m_dot is built from m_state, so m_state
// must stay declared before it in the class: members initialise in declaration order.
AppIconButton::AppIconButton(const AppItem &item, const RunningApps *running, QWidget *parent)
    : QAbstractButton(parent),
      m_item(item),
      m_state(running ? running->state(item) : RunningApps::State::notRunning),
      m_badge(badgeText(item)),
      m_dot(new RunningDot(m_state, this))
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(toolTipFor(item, m_state));
    setAccessibleName(QCoreApplication::translate("AppIconButton", "Open %1").arg(item.displayName()));
    setAccessibleDescription(toolTipFor(item, m_state));
    // Centres the dot across the width, with its top at y 46, 4 below the 42-high icon.
    m_dot->move((kWidth - m_dot->width()) / 2, kIcon + 4);
    connect(this, &QAbstractButton::clicked, this, [this] { GroupActions::open(m_item); });
    connect(AppIcons::notifier(), &AppIconsNotifier::changed, this, qOverload<>(&QWidget::update));
}

QString AppIconButton::badgeText(const AppItem &item)
{
    // Two profiles give "2", a single "work" gives "W", and a single profile with an empty name
    // gives no badge, as does no profile at all.
    const QStringList names = item.profileNames();
    if (names.size() >= 2)
        return QString::number(names.size());
    if (names.size() == 1 && !names.first().isEmpty())
        return names.first().left(1).toUpper();
    return {};
}

QString AppIconButton::toolTipFor(const AppItem &item, RunningApps::State state)
{
    switch (state) {
    case RunningApps::State::hidden: return item.displayName() + QLatin1String(" (hidden)");
    case RunningApps::State::visible: return item.displayName() + QLatin1String(" (open)");
    case RunningApps::State::notRunning: break;
    }
    return item.displayName();
}

QMenu *AppIconButton::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The actions hold their own copy because the caller may give the menu another parent and keep
    // it longer than this button.
    const AppItem item = m_item;
    menu->addAction(QCoreApplication::translate("AppIconButton", "Open %1").arg(item.displayName()),
                    [item] { GroupActions::open(item); });
    const bool runs = m_state != RunningApps::State::notRunning;
    menu->addAction(QCoreApplication::translate("AppIconButton", "Hide"), [item] { GroupActions::hide(item); })
        ->setEnabled(runs);
    menu->addAction(QCoreApplication::translate("AppIconButton", "Quit"), [item] { GroupActions::quit(item); })
        ->setEnabled(runs);
    return menu;
}

void AppIconButton::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AppIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 8);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isDown())
        p.setOpacity(0.55);
    const QRect iconRect((kWidth - kIcon) / 2, 0, kIcon, kIcon);
    {
        p.save();
        // Multiplies with the pressed opacity instead of replacing it: a hidden app held down is
        // drawn at 0.55 * 0.45, about 0.25. The save and restore keep the hidden fade off the
        // badge.
        p.setOpacity(p.opacity() * (m_state == RunningApps::State::hidden ? 0.45 : 1.0));
        AppIcons::icon(m_item).paint(&p, iconRect);
        p.restore();
    }
    // QRect's right() and bottom() name the last pixel inside, hence the first + 1 in each sum.
    // With the icon at x 2 to 44 and y 0 to 42, the badge covers x 32 to 46, ending at the
    // widget's right edge, and y 29 to 43.
    if (!m_badge.isEmpty()) {
        // Its frame's corner sits 2 right of and 1 below the icon's corner.
        const QRectF badge(iconRect.right() + 1 + 2 - 14, iconRect.bottom() + 1 + 1 - 14, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(Theme::Role::ink, this));
        p.drawEllipse(badge);
        p.setPen(Theme::color(Theme::Role::paper, this));
        p.setFont(Theme::system(9, QFont::Bold));
        p.drawText(badge, Qt::AlignCenter, m_badge);
    }
}
