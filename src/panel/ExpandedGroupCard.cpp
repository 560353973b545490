/*
 * Builds the accent block for one group and sends its clicks on. The constructor reads the running
 * count and the launch failures once and lays out every part from them, so a later count needs a
 * new card, which MenuPanel::rebuild makes. The header and the edit links call the callbacks given
 * at construction, while the round buttons go straight to GroupActions. The context menu is made
 * afresh for each opening, and its window-place entries appear only after setLayoutActions.
 */
#include "panel/ExpandedGroupCard.h"

#include "control/GroupActions.h"
#include "control/LaunchReports.h"
#include "control/Workspace.h"
#include "panel/AppIconStrip.h"
#include "panel/MenuPanel.h"
#include "style/CircleButton.h"
#include "style/ClickArea.h"
#include "style/KeyboardUse.h"
#include "style/ProgressBar.h"
#include "style/ShortcutPill.h"
#include "style/SlashLink.h"
#include "style/SymbolLabel.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

ExpandedGroupCard::ExpandedGroupCard(const AppGroup &group, const RunningApps *running, std::function<void()> onCollapse,
                                     std::function<void()> onEdit, QWidget *parent)
    : QWidget(parent), m_group(group), m_onEdit(std::move(onEdit))
{
    Theme::forceAccentGround(this);
    // Without a tracker the card still works and says that none of the apps is open.
    const int count = running ? running->runningCount(group) : 0;
    const int total = int(group.apps.size());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto *header = new ClickArea;
    m_header = header;
    header->setToolTip(tr("Collapse"));
    KeyboardUse::markEntry(header);
    header->setAccessibleName(tr("%1, %2").arg(group.name, countText(count, total)));
    header->setAccessibleDescription(tr("Collapse"));
    // onCollapse and m_onEdit are called unchecked, so both must hold a function. In the panel
    // this click ends in a rebuild that drops this very card. That works because the old list is
    // deleted later, after the click has returned.
    connect(header, &ClickArea::clicked, this, [onCollapse = std::move(onCollapse)] { onCollapse(); });
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *pill = group.hotkey ? new ShortcutPill(*group.hotkey, true) : nullptr;
    if (pill)
        top->addWidget(pill, 0, Qt::AlignVCenter);
    top->addStretch(1);
    auto *countLabel = new TextLabel(countText(count, total), Theme::system(12));
    auto *chevron = new SymbolLabel(QStringLiteral("chevron.up"), 11, QFont::DemiBold);
    // With a large desktop font the pill and the count may not share a line: the count then
    // goes under the pill rather than being cut.
    const int room = MenuPanel::kContentWidth - 2 * 14;
    // The room is 344 - 28 = 316. A pill of 150, a count of 140 and a chevron of 12 need 150 + 8 +
    // 140 + 8 + 12 = 318, so the count moves below. Without a pill its width and gap drop out.
    const int needed = (pill ? pill->sizeHint().width() + 8 : 0) + countLabel->sizeHint().width() + 8 + chevron->sizeHint().width();
    const bool countApart = needed > room;
    if (!countApart)
        top->addWidget(countLabel, 0, Qt::AlignVCenter);
    top->addWidget(chevron, 0, Qt::AlignVCenter);
    headerColumn->addLayout(top);
    // The count label has no parent until a layout takes it, so exactly one of the two branches
    // must add it.
    if (countApart) {
        headerColumn->addSpacing(6);
        headerColumn->addWidget(countLabel);
    }
    headerColumn->addSpacing(8);
    headerColumn->addWidget(
        new TextLabel(QCoreApplication::translate("ExpandedGroupCard", "%1 —").arg(group.name), Theme::system(28, QFont::Medium)));
    headerColumn->addSpacing(10);
    column->addWidget(header);

    column->addWidget(new ProgressBar(fraction(count, total)));
    column->addSpacing(14);

    // What failed to start at the last open stays said until the next one.
    if (const LaunchReports *reports = Workspace::launchReports()) {
        for (const LaunchFailure &failure : reports->failures(group.id)) {
            auto *line = new TextLabel(failureText(failure), Theme::system(12));
            line->setWordWrap(true);
            line->setAlert(true);
            // MenuPanel::rebuild finds these lines by this name to carry over which ones were
            // announced. With another name here, each rebuild would announce the same failure
            // again.
            line->setObjectName(QStringLiteral("launchFailure"));
            column->addWidget(line);
            column->addSpacing(6);
        }
        // The last failure line already has 6 below it. These 8 more make 14, the same gap as
        // between the bar and what follows it.
        if (!reports->failures(group.id).isEmpty())
            column->addSpacing(8);
    }

    if (group.apps.isEmpty()) {
        auto *addApps = new SlashLink(tr("add apps"));
        addApps->setAccessibleName(tr("Add apps to %1").arg(group.name));
        connect(addApps, &QAbstractButton::clicked, this, [this] { m_onEdit(); });
        column->addWidget(addApps, 0, Qt::AlignLeft);
    } else {
        auto *strip = new AppIconStrip(group.apps, running);
        strip->nameAfterGroup(group.name);
        column->addWidget(strip);
    }

    column->addSpacing(12);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    auto *edit = new SlashLink(tr("edit"));
    edit->setAccessibleName(tr("Edit %1").arg(group.name));
    connect(edit, &QAbstractButton::clicked, this, [this] { m_onEdit(); });
    actions->addWidget(edit, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    // The buttons work on a copy, because group refers to the caller's object (in the panel, an
    // entry of the store's list), which may change or go before a click. They act on the apps as
    // they were when the card was made.
    const AppGroup g = group;
    auto *openAll = new CircleButton(QStringLiteral("arrow.up.right"), true, 34, tr("Open all"));
    connect(openAll, &QAbstractButton::clicked, this, [g] { GroupActions::open(g); });
    auto *hideAll = new CircleButton(QStringLiteral("eye.slash"), false, 34, hideToolTip(group));
    connect(hideAll, &QAbstractButton::clicked, this, [g] { GroupActions::hide(g); });
    auto *quitAll = new CircleButton(QStringLiteral("xmark"), false, 34, quitToolTip(group));
    connect(quitAll, &QAbstractButton::clicked, this, [g] { GroupActions::quit(g); });
    openAll->setAccessibleName(tr("Open all apps of %1").arg(group.name));
    hideAll->setAccessibleName(tr("Hide all apps of %1").arg(group.name));
    quitAll->setAccessibleName(tr("Quit all apps of %1").arg(group.name));
    for (QWidget *button : {openAll, hideAll, quitAll})
        actions->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(actions);
}

QString ExpandedGroupCard::countText(int count, int total)
{
    return QCoreApplication::translate("ExpandedGroupCard", "%1 of %2 open").arg(count).arg(total);
}

// Both values go into one arg() call, which fills the places together. Chained calls would take a
// "%2" inside an app's name for a place to fill.
QString ExpandedGroupCard::failureText(const LaunchFailure &failure)
{
    return tr("%1 could not start: %2").arg(failure.app, failure.reason);
}

// The cast before dividing gives 0.75 for 3 of 4, where whole numbers would give 0. The test for 0
// avoids 0.0 / 0.0, which is not a number. Nothing limits the result to 1 if count exceeds total.
double ExpandedGroupCard::fraction(int count, int total)
{
    return total == 0 ? 0.0 : double(count) / double(total);
}

QString ExpandedGroupCard::hideToolTip(const AppGroup &group)
{
    if (group.hideHotkey)
        return tr("Hide all (%1 hides / shows)").arg(group.hideHotkey->display());
    return tr("Hide all");
}

QString ExpandedGroupCard::quitToolTip(const AppGroup &group)
{
    if (group.quitHotkey)
        return tr("Quit all (%1)").arg(group.quitHotkey->display());
    return tr("Quit all");
}

// The entries are enabled by what holds at this call, so a menu kept for later would show old
// states. Each action holds its own copy of the callback and does not reach back into the card.
QMenu *ExpandedGroupCard::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (m_onLayout) {
        menu->addAction(tr("Remember where these windows are"), [onLayout = m_onLayout] { onLayout(true); })
            ->setEnabled(!GroupActions::runningApps(m_group).isEmpty());
        menu->addAction(tr("Forget"), [onLayout = m_onLayout] { onLayout(false); })->setEnabled(GroupActions::hasLayout(m_group));
        menu->addSeparator();
    }
    menu->addAction(tr("Edit group"), [onEdit = m_onEdit] { onEdit(); });
    return menu;
}

void ExpandedGroupCard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // popup() returns at once, so the menu has to outlive this function. It deletes itself on
    // closing, and as a child of the card it also goes if the card is deleted first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ExpandedGroupCard::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::color(Theme::Role::accent, this));
}
