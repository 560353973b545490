/*
 * Builds the short form of a group: a title line above either its app icons with an open-all
 * button or, for an empty group, a link that leads to editing. A click on the row itself runs the
 * expand callback, while the inner buttons and the context menu act on the group through
 * GroupActions or the stored callbacks. The running count is taken at construction, and both the
 * spoken name and the menu's enabled states rest on it.
 */
#include "panel/CollapsedGroupRow.h"

#include "control/GroupActions.h"
#include "panel/AppIconStrip.h"
#include "style/CircleButton.h"
#include "style/ShortcutPill.h"
#include "style/SlashLink.h"
#include "style/KeyboardUse.h"
#include "style/SymbolLabel.h"
#include "style/TextLabel.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

// A null `running` counts as nothing running. `onExpand` and `onEdit` are called without a check,
// so both must hold a function.
CollapsedGroupRow::CollapsedGroupRow(const AppGroup &group, const RunningApps *running, std::function<void()> onExpand,
                                     std::function<void()> onEdit, QWidget *parent)
    : ClickArea(parent), m_group(group), m_count(running ? running->runningCount(group) : 0), m_onEdit(std::move(onEdit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    // The inner layouts and their widgets start without a parent; adding the layout to `column`
    // hands them to this row, which then deletes them.
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new TextLabel(group.name, Theme::system(18, QFont::Medium)), 0, Qt::AlignVCenter);
    // Takes the spare width, pushing the shortcut pill and the chevron to the far end.
    title->addStretch(1);
    if (group.hotkey)
        title->addWidget(new ShortcutPill(*group.hotkey, false), 0, Qt::AlignVCenter);
    title->addWidget(new SymbolLabel(QStringLiteral("chevron.down"), 11, QFont::DemiBold), 0, Qt::AlignVCenter);
    column->addLayout(title);

    if (group.apps.isEmpty()) {
        auto *addApps = new SlashLink(tr("add apps"));
        addApps->setAccessibleName(tr("Add apps to %1").arg(group.name));
        connect(addApps, &QAbstractButton::clicked, this, [this] { m_onEdit(); });
        column->addWidget(addApps, 0, Qt::AlignLeft);
    } else {
        auto *apps = new QHBoxLayout;
        apps->setSpacing(6);
        auto *strip = new AppIconStrip(group.apps, running);
        strip->nameAfterGroup(group.name);
        apps->addWidget(strip, 1, Qt::AlignVCenter);
        auto *openAll = new CircleButton(QStringLiteral("arrow.up.right"), true, 34, tr("Open all"));
        openAll->setAccessibleName(tr("Open all apps of %1").arg(group.name));
        connect(openAll, &QAbstractButton::clicked, this, [this] { GroupActions::open(m_group); });
        apps->addWidget(openAll, 0, Qt::AlignVCenter);
        column->addLayout(apps);
    }

    setToolTip(tr("Show details"));
    KeyboardUse::markEntry(this);
    // What a screen reader says on reaching the row: the group and how much of it runs.
    QString spoken = tr("%1, %2 of %3 apps running").arg(group.name).arg(m_count).arg(group.apps.size());
    // With a shortcut the name gains a last part, after a start such as "Work, 2 of 5 apps
    // running".
    if (group.hotkey)
        spoken += tr(", opens with %1").arg(group.hotkey->spelledOut());
    setAccessibleName(spoken);
    setAccessibleDescription(tr("Show details"));
    connect(this, &ClickArea::clicked, this, [onExpand = std::move(onExpand)] { onExpand(); });
}

QMenu *CollapsedGroupRow::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The actions capture copies of the group and the callbacks rather than `this`, so they don't
    // reach back into the row when triggered.
    const AppGroup group = m_group;
    menu->addAction(tr("Open all"), [group] { GroupActions::open(group); });
    menu->addAction(tr("Hide all"), [group] { GroupActions::hide(group); })->setEnabled(m_count > 0);
    menu->addAction(tr("Quit all"), [group] { GroupActions::quit(group); })->setEnabled(m_count > 0);
    // The layout entries appear only once a layout callback is set; it gets true to remember and
    // false to forget. Remembering needs a running app, whereas forgetting needs only a stored
    // layout.
    if (m_onLayout) {
        menu->addSeparator();
        menu->addAction(tr("Remember where these windows are"), [onLayout = m_onLayout] { onLayout(true); })->setEnabled(m_count > 0);
        menu->addAction(tr("Forget"), [onLayout = m_onLayout] { onLayout(false); })->setEnabled(GroupActions::hasLayout(group));
    }
    menu->addSeparator();
    menu->addAction(tr("Edit group"), [onEdit = m_onEdit] { onEdit(); });
    return menu;
}

void CollapsedGroupRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // popup() returns at once, so the menu has to outlive this function; it deletes itself on
    // closing instead of piling up as a child of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
