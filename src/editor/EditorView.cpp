/*
 * Builds the sidebar and the detail pane beside it, and keeps both in step with the store. Control
 * runs in a circle: buttons and shortcuts change the store's groups or selection, and the store's
 * signals call syncDetail, which swaps the pane. The notices work alike, each re-reading its text
 * on a signal and hiding when it is empty. A delete takes effect in the store at once; what can be
 * undone is a copy in m_deleted, which endUndo drops when the timer fires or the undo runs.
 */
#include "editor/EditorView.h"

#include "control/BrowserProfiles.h"
#include "editor/GroupDetailView.h"
#include "editor/GroupList.h"
#include "editor/GroupRow.h"
#include "editor/PaperPage.h"
#include "editor/SettingsMenu.h"
#include "editor/TextLinkButton.h"
#include "model/GroupStore.h"
#include "platform/LoginItem.h"
#include "platform/SetupNotice.h"
#include "style/CircleButton.h"
#include "style/Rule.h"
#include "style/SlashLink.h"
#include "style/TextLabel.h"
#include "style/GutterScrollArea.h"
#include "style/Theme.h"
#include "style/KeyboardUse.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include "control/RunningApps.h"
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

EditorView::EditorView(GroupStore *store, RunningApps *running, LoginItem *loginItem, QWidget *parent)
    : QWidget(parent), m_store(store), m_running(running)
{
    // Small enough for half of a 1366-pixel laptop screen, where editors are put side by side.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    KeyboardUse::install();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *split = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at a pane's minimum width instead of snapping the pane shut.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    QWidget *sidebar = buildSidebar(loginItem);
    split->addWidget(sidebar);

    auto *detailPage = new PaperPage(split);
    m_detailStack = new QStackedLayout(detailPage);
    m_empty = buildEmptyState();
    m_empty->setFocusPolicy(Qt::ClickFocus); // holds the keyboard while there is no group
    m_empty->setAccessibleName(tr("No groups yet"));
    m_detailStack->addWidget(m_empty);
    split->addWidget(detailPage);
    // With factors 0 and 1, a growing window gives its extra width to the detail while the sidebar
    // keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The two add up to 780, the width the window is first given; at another width the splitter
    // shares out the difference.
    split->setSizes({250, 530});
    layout->addWidget(split);

    if (m_store)
        connect(m_store, &GroupStore::editorSelectionChanged, this, &EditorView::syncDetail);
    // The selected group can disappear while the selection still names it, so a change of the
    // groups has to check the binding again too.
    if (m_store)
        connect(m_store, &GroupStore::groupsChanged, this, &EditorView::syncDetail);
    // The signals report only later changes; a selection made before this view existed is picked
    // up here.
    syncDetail();
    KeyboardUse::followReadingOrder(this);
}

// Stacks header, list, notices and button bar in one column. Only the list's scroll area has a
// stretch, so a notice that appears takes its height from the list and the bar stays at the
// bottom. The page is made without a parent; the splitter takes it over in the constructor.
QWidget *EditorView::buildSidebar(LoginItem *loginItem)
{
    auto *sidebar = new PaperPage;
    // At the minimum window width of 640 this leaves up to 419 for the detail, after the handle's
    // 1.
    sidebar->setMinimumWidth(220);
    auto *col = new QVBoxLayout(sidebar);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *title = new TextLabel(tr("Groups"), Theme::serif(26), Theme::Role::ink, sidebar);
    title->setSuffix(QStringLiteral("*"), Theme::serif(15), 9);
    title->setHeading(true);
    // A widget rather than a bare layout, because the list needs one to accept drops on.
    auto *headerArea = new QWidget(sidebar);
    headerArea->setObjectName(QStringLiteral("groupsHeader"));
    auto *header = new QHBoxLayout(headerArea);
    header->setContentsMargins(18, 6, 18, 8);
    header->addWidget(title);
    header->addStretch(1);
    col->addWidget(headerArea);

    auto *scroll = new GutterScrollArea(sidebar);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the rows inside
    auto *listPage = new PaperPage;
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new GroupList(m_store, listPage);
    m_list->acceptDropsAbove(headerArea); // a group dropped on "Groups" goes first
    listColumn->addWidget(m_list);
    scroll->setWidget(listPage);
    col->addWidget(scroll, 1);

    // Changes that could not be saved: said where the user looks, until the disk takes them.
    m_saveNotice = new TextLabel(QString(), Theme::system(12), Theme::Role::danger, sidebar);
    m_saveNotice->setWordWrap(true);
    m_saveNotice->setAlert(true);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(18, 8, 18, 8);
    noticeRow->addWidget(m_saveNotice);
    col->addLayout(noticeRow);
    if (m_store)
        connect(m_store, &GroupStore::saveStateChanged, this, &EditorView::syncSaveNotice);
    syncSaveNotice();

    // What the desktop needs done once (on GNOME: the extension), until the user dismisses it.
    m_setupNotice = new QWidget(sidebar);
    auto *setup = new QVBoxLayout(m_setupNotice);
    setup->setContentsMargins(18, 8, 18, 8);
    setup->setSpacing(4);
    m_setupText = new TextLabel(QString(), Theme::system(12), Theme::Role::muted, m_setupNotice);
    m_setupText->setWordWrap(true);
    setup->addWidget(m_setupText);
    auto *dismiss = new SlashLink(tr("got it"), m_setupNotice);
    connect(dismiss, &QAbstractButton::clicked, this, [] { SetupNotice::shared().dismiss(); });
    setup->addWidget(dismiss, 0, Qt::AlignLeft);
    col->addWidget(m_setupNotice);
    // The notice object is shared and can outlive this view; with `this` as receiver the
    // connection ends with the view.
    connect(&SetupNotice::shared(), &SetupNotice::changed, this, &EditorView::syncSetupNotice);
    syncSetupNotice();

    // A deleted group can be had back for a while: the delete is saved at once, so that
    // quitting meanwhile loses nothing, and "Undo" saves the group back.
    m_undoNotice = new QWidget(sidebar);
    auto *undoRow = new QHBoxLayout(m_undoNotice);
    undoRow->setContentsMargins(18, 8, 18, 8);
    undoRow->setSpacing(8);
    m_undoText = new TextLabel(QString(), Theme::system(12), Theme::Role::ink, m_undoNotice);
    // The text's own width is ignored, so a long group name cannot widen the sidebar; deleteGroup
    // puts the full text in the tooltip.
    m_undoText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_undoText->setAlert(true);
    undoRow->addWidget(m_undoText, 1);
    auto *undo = new TextLinkButton(tr("Undo"), Theme::system(12), m_undoNotice);
    // A click leaves the keyboard focus where it was. undoDelete relies on this to tell whether
    // the user had tabbed to the button.
    undo->setFocusPolicy(Qt::TabFocus);
    connect(undo, &QAbstractButton::clicked, this, &EditorView::undoDelete);
    undoRow->addWidget(undo);
    m_undoButton = undo;
    m_undoNotice->hide();
    col->addWidget(m_undoNotice);
    m_undoTimer = new QTimer(this);
    m_undoTimer->setSingleShot(true);
    m_undoTimer->setInterval(kUndoMs);
    connect(m_undoTimer, &QTimer::timeout, this, &EditorView::endUndo);
    // Works while the focus is anywhere inside this view, but a focused line edit claims the key
    // first, to undo its own typing.
    auto *undoKey = new QShortcut(QKeySequence::Undo, this, this, &EditorView::undoDelete, Qt::WidgetWithChildrenShortcut);
    Q_UNUSED(undoKey);

    col->addWidget(new Rule(true, sidebar));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    auto *plus = new CircleButton(QStringLiteral("plus"), true, 28, tr("New group"), sidebar);
    auto *minus = new CircleButton(QStringLiteral("minus"), false, 28, tr("Delete group"), sidebar);
    connect(plus, &QAbstractButton::clicked, this, &EditorView::newGroup);
    connect(minus, &QAbstractButton::clicked, this, &EditorView::deleteGroup);
    bar->addWidget(plus);
    bar->addWidget(minus);
    bar->addStretch(1);
    // The login item may be null; the second argument is then false.
    m_settings = new SettingsMenu(loginItem, loginItem && loginItem->isEnabled(), sidebar);
    bar->addWidget(m_settings);
    col->addLayout(bar);
    return sidebar;
}

QWidget *EditorView::buildEmptyState()
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(32, 32, 32, 32);
    col->setSpacing(10);
    auto *heading = new TextLabel(tr("Start your first group"), Theme::serif(36), Theme::Role::ink, page);
    heading->setHeading(true);
    col->addWidget(heading);
    auto *line = new TextLabel(tr("Collect apps you use together, then open them with one shortcut."), Theme::system(13),
                               Theme::Role::muted, page);
    line->setWordWrap(true);
    col->addWidget(line);
    auto *plus = new CircleButton(QStringLiteral("plus"), true, 40, tr("New group"), page);
    plus->setAccessibleName(tr("Create your first group")); // the sidebar's "+" is "New group"
    connect(plus, &QAbstractButton::clicked, this, &EditorView::newGroup);
    col->addSpacing(6);
    col->addWidget(plus, 0, Qt::AlignLeft);
    col->addStretch(1);
    return page;
}

void EditorView::syncSetupNotice()
{
    const QString notice = SetupNotice::shared().text();
    m_setupText->setText(notice);
    m_setupNotice->setVisible(!notice.isEmpty());
}

void EditorView::syncSaveNotice()
{
    const QString notice = m_store ? m_store->saveNotice() : QString();
    m_saveNotice->setText(notice);
    m_saveNotice->setVisible(!notice.isEmpty());
}

bool EditorView::showsEmptyState() const
{
    return m_detailStack->currentWidget() == m_empty;
}

// Has three outcomes. Without a binding the empty page shows; with the same group as before
// nothing is touched, so edits to it do not rebuild the pane under the user's hands; with another
// group the pane is replaced. That makes it fit to run on any store signal, however often.
void EditorView::syncDetail()
{
    const std::optional<QUuid> selection = m_store ? m_store->editorSelection() : std::nullopt;
    std::optional<GroupBinding> binding;
    if (selection && m_store)
        binding = m_store->binding(*selection);
    if (!binding) {
        if (m_detail) {
            m_detailStack->removeWidget(m_detail);
            // Deleted later, because the store change that led here may have started inside this
            // very pane, whose code is then still running.
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        m_detailID.reset();
        m_detailStack->setCurrentWidget(m_empty);
        return;
    }
    if (m_detail && m_detailID == selection)
        return;
    // Another group: a fresh detail, so recorders, drop state and profile lists start afresh.
    if (m_detail) {
        m_detailStack->removeWidget(m_detail);
        m_detail->hide(); // ends a recording there
        m_detail->deleteLater();
    }
    m_detail = new GroupDetailView(*binding, m_store, m_running);
    m_detailID = selection;
    m_detailStack->addWidget(m_detail);
    m_detailStack->setCurrentWidget(m_detail);
}

void EditorView::newGroup()
{
    if (!m_store)
        return;
    const AppGroup g = m_store->addGroup();
    m_store->setEditorSelection(g.id);
    // Equal only when syncDetail has already run for the new group. Otherwise the pane could still
    // be another group's, and typing would rename that one.
    if (m_detailID == g.id)
        focusGroupName();
}

void EditorView::focusGroupName()
{
    // In a window not yet active, this is the field the window gives the keyboard to on activation.
    // The given name is selected: what the user types replaces it.
    if (m_detail) {
        m_detail->nameField()->setFocus(Qt::OtherFocusReason);
        m_detail->nameField()->selectAll();
    }
}

void EditorView::deleteGroup()
{
    if (!m_store || !m_store->editorSelection())
        return;
    const QUuid id = *m_store->editorSelection();
    const QList<AppGroup> &groups = m_store->groups();
    for (int i = 0; i < groups.size(); ++i)
        if (groups.at(i).id == id) {
            // Copied before removeGroup, which changes the list that `groups` refers to. Deleting
            // C from A, B, C, D keeps C with index 2.
            m_deleted = Deleted{groups.at(i), i};
            break;
        }
    m_store->removeGroup(id);
    if (!m_deleted)
        return;
    const QString name = m_deleted->group.name.isEmpty() ? tr("Untitled group") : m_deleted->group.name;
    m_undoText->setText(QString()); // a second group of the same name is news too
    m_undoText->setText(tr("“%1” deleted").arg(name));
    m_undoText->setToolTip(m_undoText->text());
    m_undoButton->setAccessibleName(tr("Undo deleting %1").arg(name));
    m_undoNotice->show();
    // Starting a running timer begins its interval anew, so a second delete gets the full ten
    // seconds. Only the latest deleted group can be brought back.
    m_undoTimer->start();
}

void EditorView::undoDelete()
{
    if (!m_deleted || !m_store)
        return;
    // A copy, since endUndo empties m_deleted before the group is put back.
    const Deleted deleted = *m_deleted;
    // Asked before endUndo, because hiding the notice takes the focus away from its button.
    const bool fromNotice = m_undoNotice->isAncestorOf(QApplication::focusWidget());
    endUndo();
    QList<AppGroup> groups = m_store->groups();
    for (const AppGroup &g : std::as_const(groups))
        if (g.id == deleted.group.id)
            return; // back already (the groups file was restored from outside)
    // The list may have become shorter meanwhile: a group with index 3 goes to the end, at 1, when
    // one group is left.
    groups.insert(qBound(0, deleted.index, int(groups.size())), deleted.group);
    // The groups go in before the selection, so that the store knows the id when syncDetail asks
    // for its binding.
    m_store->setGroups(groups);
    m_store->setEditorSelection(deleted.group.id);
    // The keyboard goes with the group back to its row.
    if (fromNotice)
        for (GroupRow *row : m_list->rows())
            if (row->id() == deleted.group.id) {
                row->show(); // a row just made shows later, and a hidden widget takes no focus
                row->setFocus(Qt::OtherFocusReason);
            }
}

// Common end of the offer, for the timeout and for an undo. Stopping the timer keeps an old
// countdown from cutting short a later offer.
void EditorView::endUndo()
{
    m_deleted.reset();
    m_undoTimer->stop();
    m_undoNotice->hide();
    m_undoText->setText(QString());
}

void EditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window;
    // selection and focus then stay as the user left them.
    if (event->spontaneous())
        return;
    // Fills in only a missing selection. It comes before the check below, which looks at the page
    // that syncDetail has chosen.
    if (m_store && !m_store->editorSelection() && !m_store->groups().isEmpty())
        m_store->setEditorSelection(m_store->groups().first().id);
    // Otherwise the window would give the keyboard to "+": Enter on an editor just opened
    // must not make a group.
    if (showsEmptyState())
        m_empty->setFocus(Qt::OtherFocusReason);
    BrowserProfiles::clearCache();
}
