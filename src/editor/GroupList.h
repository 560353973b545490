#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class GroupRow;
class GroupStore;
class QVBoxLayout;

/// The sidebar's rows, one per group in store order. Rows are selected by a click and
/// reordered by dragging or Alt+Up/Alt+Down; a reorder is one assignment of the whole list
/// to the store.
class GroupList : public QWidget
{
    Q_OBJECT
public:
    explicit GroupList(GroupStore *store, QWidget *parent = nullptr);

    QList<GroupRow *> rows() const { return m_rows; }

    /// Moves the groups at `sources` so that they stand before the group that was at
    /// `destination` (counted before they are taken out), keeping their order.
    void moveGroups(QList<int> sources, int destination);
    /// Where a drop at `y` would put the dragged rows (0 … row count).
    int destinationAt(int y) const;

    /// Takes groups dropped on `area` (a header above the list) as dropped before the first row.
    void acceptDropsAbove(QWidget *area);

    /// Rebuilds the rows from the store.
    void sync();
    /// Marks the pills of shortcuts that could not be registered.
    void markFailedShortcuts();

    QSize sizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<GroupStore> m_store;
    QVBoxLayout *m_layout;
    QList<GroupRow *> m_rows;
    int m_dropIndicator = -1; ///< y of the insertion line while a row is dragged over
    QPointer<QWidget> m_areaAbove;
    std::optional<QUuid> m_focusAfterSync; ///< the row moved from the keyboard keeps the keyboard
};
