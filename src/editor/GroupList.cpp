/*
 * Shows the store's groups as a column of rows and turns clicks, keys and drops into changes of
 * the store. The store's signals lead back to sync(), which throws away the rows and makes new
 * ones, so a row's index holds only until the next rebuild. Keyboard moves and drops both end in
 * moveGroups(), which writes the new order. The drag handlers share m_dropIndicator with
 * paintEvent(), where a negative value means no insertion line.
 */
#include "editor/GroupList.h"

#include "editor/GroupRow.h"
#include "model/GroupStore.h"
#include "style/ShortcutPill.h"
#include "style/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Null tells Qt to go on looking for another interface. The class is matched by its name as text,
// so renaming GroupList means changing the string too.
QAccessibleInterface *groupListFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("GroupList") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::List);
    return nullptr;
}

} // namespace

GroupList::GroupList(GroupStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_layout(new QVBoxLayout(this))
{
    // A static local is initialised once, so a second list does not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(groupListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(tr("Groups"));
    m_layout->setContentsMargins(10, 0, 10, 0);
    m_layout->setSpacing(0);
    // The stretch stays last: sync() inserts row i at index i, ahead of it, which packs the rows
    // at the top.
    m_layout->addStretch(1);
    setAcceptDrops(true);
    if (m_store) {
        connect(m_store, &GroupStore::groupsChanged, this, &GroupList::sync);
        connect(m_store, &GroupStore::editorSelectionChanged, this, &GroupList::sync);
        // Only the pills change: this also arrives while the editor closes (a recording ends).
        connect(m_store, &GroupStore::failedHotkeysChanged, this, &GroupList::markFailedShortcuts);
    }
    sync();
}

void GroupList::sync()
{
    // The keyboard stays in the list when the rows are made again.
    const bool hadFocus = std::any_of(m_rows.cbegin(), m_rows.cend(), [](GroupRow *r) { return r->hasFocus(); });
    // Taken and cleared in one step, so a focus request serves a single rebuild, even one that
    // returns early for want of a store.
    const std::optional<QUuid> focusAfter = std::exchange(m_focusAfterSync, std::nullopt);
    for (GroupRow *row : std::as_const(m_rows)) {
        m_layout->removeWidget(row);
        // Deletion waits for the event loop, so the old row must be hidden or it would still show
        // among the new ones. Hiding also drops its focus, which is why hadFocus is read first.
        row->hide();
        row->deleteLater(); // the clicked row is still handling its click
    }
    m_rows.clear();
    if (!m_store)
        return;
    const std::optional<QUuid> selection = m_store->editorSelection();
    const QList<AppGroup> &groups = m_store->groups();
    // The selected id may belong to no group in the list. Then the first row becomes the Tab stop,
    // as otherwise Tab would reach no row.
    const bool selectionShown = selection && std::any_of(groups.cbegin(), groups.cend(), [&](const AppGroup &g) { return g.id == *selection; });
    for (int i = 0; i < groups.size(); ++i) {
        const AppGroup &g = groups.at(i);
        auto *row = new GroupRow(i + 1, g.id, g.name, g.hotkey,
                                 selection && *selection == g.id, this);
        connect(row, &GroupRow::clicked, this, [this](const QUuid &id) {
            if (m_store && m_store->editorSelection() != id)
                m_store->setEditorSelection(id);
        });
        // Steps past either end are ignored. The focus follows the selection here, because no
        // m_focusAfterSync is set.
        connect(row, &GroupRow::stepRequested, this, [this, i](int step) {
            const int next = i + step;
            if (m_store && next >= 0 && next < m_store->groups().size())
                m_store->setEditorSelection(m_store->groups().at(next).id);
        });
        // The id is captured by value, since g refers into the store's own list, which the move
        // replaces.
        connect(row, &GroupRow::moveRequested, this, [this, i, id = g.id](int step) {
            const int next = i + step;
            if (!m_store || next < 0 || next >= m_store->groups().size())
                return;
            // Set before the move, so that a rebuild during it can take the id, and reset
            // afterwards in case none did. The destination counts the row itself: from index 2, a
            // step down gives 4, which becomes 3 once the row is taken out; a step up gives 1.
            m_focusAfterSync = id;
            moveGroups({i}, step < 0 ? next : next + 1);
            m_focusAfterSync.reset();
        });
        // One stop for the whole list, as list boxes have: Tab comes to the selected group
        // and goes on past the list; Up and Down choose among the groups.
        const bool stop = selectionShown ? *selection == g.id : i == 0;
        row->setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
        m_layout->insertWidget(i, row);
        m_rows.append(row);
        if (hadFocus && (focusAfter ? row->id() == *focusAfter : row->isSelected())) {
            row->show(); // a hidden widget does not take the focus
            row->setFocus(Qt::OtherFocusReason);
        }
    }
    // The new pills carry no marks yet.
    markFailedShortcuts();
}

void GroupList::markFailedShortcuts()
{
    // A row without a shortcut has no pill and is passed over. Without a store both marks are
    // cleared.
    for (GroupRow *row : std::as_const(m_rows))
        if (auto *pill = row->findChild<ShortcutPill *>()) {
            pill->setFailed(m_store && m_store->failedHotkeys().contains(HotkeyTarget{row->id(), GroupHotkeyAction::open}));
            pill->setWaiting(m_store && m_store->isWaiting(HotkeyTarget{row->id(), GroupHotkeyAction::open}));
        }
}

QSize GroupList::sizeHint() const
{
    return {250, QWidget::sizeHint().height()};
}

void GroupList::moveGroups(QList<int> sources, int destination)
{
    if (!m_store)
        return;
    QList<AppGroup> groups = m_store->groups();
    // Sorted, so that the loop below can take groups out from the highest index down and leave the
    // lower indices valid. A duplicate would take out a second, wrong group, and an index from a
    // drop may be out of range.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    sources.removeIf([&](int i) { return i < 0 || i >= groups.size(); });
    if (sources.isEmpty())
        return;
    destination = std::clamp(destination, 0, int(groups.size()));
    QList<AppGroup> moved;
    int before = 0;
    // With A B C D, sources 0 and 2 and destination 3, C and then A are taken out and prepended,
    // giving A C. Both stood before 3, so they go in at 3 - 2 = 1: B A C D.
    for (auto it = sources.crbegin(); it != sources.crend(); ++it) {
        moved.prepend(groups.takeAt(*it));
        if (*it < destination)
            ++before;
    }
    const int at = destination - before;
    for (int k = 0; k < moved.size(); ++k)
        groups.insert(at + k, moved.at(k));
    // A row dropped back in its own place changes nothing, so the store is left alone.
    if (groups != m_store->groups())
        m_store->setGroups(groups);
}

// The upper half of a row means before it, the lower half after it. Below the last row's middle,
// or with no rows, the result is the row count.
int GroupList::destinationAt(int y) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (y < m_rows.at(i)->geometry().center().y())
            return i;
    return int(m_rows.size());
}

void GroupList::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(GroupRow::mimeType)))
        event->acceptProposedAction();
}

void GroupList::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(GroupRow::mimeType)))
        return;
    event->acceptProposedAction();
    const int at = destinationAt(event->position().toPoint().y());
    // The line lies at the top of the row that would follow the drop, or just under the last row;
    // bottom() is still inside that row, hence the 1.
    const int y = m_rows.isEmpty()        ? 0
                  : at < m_rows.size()    ? m_rows.at(at)->geometry().top()
                                          : m_rows.last()->geometry().bottom() + 1;
    if (y != m_dropIndicator) {
        m_dropIndicator = y;
        update();
    }
}

void GroupList::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropIndicator = -1;
    update();
}

void GroupList::dropEvent(QDropEvent *event)
{
    m_dropIndicator = -1;
    update();
    bool ok = false;
    // Data that is missing or not a number leaves ok false, and the drop is not accepted.
    const int source = event->mimeData()->data(QString::fromLatin1(GroupRow::mimeType)).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    moveGroups({source}, destinationAt(event->position().toPoint().y()));
}

void GroupList::acceptDropsAbove(QWidget *area)
{
    // One area is remembered at a time: after a second call, eventFilter() passes over the earlier
    // one.
    m_areaAbove = area;
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

bool GroupList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_areaAbove)
        return QWidget::eventFilter(watched, event);
    const QString mime = QString::fromLatin1(GroupRow::mimeType);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Returning
        // true keeps the event from the area's own handlers; false lets it through.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!drag->mimeData()->hasFormat(mime))
            return false;
        drag->acceptProposedAction();
        if (m_dropIndicator != 0) {
            m_dropIndicator = 0; // the line above the first row says where it goes
            update();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_dropIndicator = -1;
        update();
        return false;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        m_dropIndicator = -1;
        update();
        bool ok = false;
        const int source = drop->mimeData()->data(mime).toInt(&ok);
        if (!ok)
            return false;
        drop->acceptProposedAction();
        // Destination 0 puts the group before the first row, wherever on the area it was dropped.
        moveGroups({source}, 0);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void GroupList::paintEvent(QPaintEvent *)
{
    if (m_dropIndicator < 0)
        return;
    QPainter p(this);
    // Two pixels high around the indicator, and inset by the same 10 as the layout's side margins,
    // so the line is as wide as the rows.
    p.fillRect(QRect(10, m_dropIndicator - 1, width() - 20, 2), Theme::color(Theme::Role::ink, this));
}
