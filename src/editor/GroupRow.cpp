/*
 * Draws one group's entry and turns mouse, keyboard and screen reader input into signals, leaving
 * the store to the list. What the row shows is fixed when it is made, so a change of name,
 * shortcut or selection needs a new row. A left press is only remembered; it then becomes either a
 * drag, once the pointer has moved far enough, or a click on release. The drag carries the row's
 * index as text, which GroupList reads back on the drop.
 */
#include "editor/GroupRow.h"

#include "style/FocusRing.h"
#include "style/ShortcutPill.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A row of the sidebar's list: selectable, its selection said, and selected by "press".
class GroupRowAccessible : public QAccessibleWidget
{
public:
    explicit GroupRowAccessible(GroupRow *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const GroupRow *>(widget())->isSelected();
        // Tab stops at the selected row only, but Up and Down reach every one.
        s.focusable = true;
        return s;
    }

    QStringList actionNames() const override
    {
        // Put first, ahead of the inherited actions; doAction() answers it through select(), the
        // same signal a mouse click sends.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<GroupRow *>(widget())->select();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *groupRowFactory(const QString &className, QObject *object)
{
    // The cast relies on this name check, so the string must follow the class name.
    if (className == QLatin1String("GroupRow") && object && object->isWidgetType())
        return new GroupRowAccessible(static_cast<GroupRow *>(object));
    return nullptr;
}

} // namespace

QString GroupRow::number(int position)
{
    return QString::asprintf("%02d", position);
}

GroupRow::GroupRow(int position, const QUuid &id, const QString &name, const std::optional<Hotkey> &shortcut, bool selected,
                   QWidget *parent)
    : QWidget(parent), m_position(position), m_id(id), m_selected(selected)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(groupRowFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    if (selected)
        Theme::forceAccentGround(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    auto *num = new TextLabel(number(position), Theme::system(11, QFont::Medium),
                              selected ? Theme::Role::ink : Theme::Role::muted, this);
    num->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *title = new TextLabel(name, Theme::system(15, QFont::Medium), Theme::Role::ink, this);
    // Ignored leaves the name's length out of the width hint, so a long name cannot widen the
    // sidebar; the stretch of 1 below gives it the space that is left.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // First text baseline: the smaller number sits on the name's baseline.
    auto *numColumn = new QVBoxLayout;
    // If the name's baseline is at 15 and the number's at 11, the number moves down by 4. A number
    // with the lower baseline stays at the top, as a margin must not be negative.
    numColumn->setContentsMargins(0, qMax(0, title->baseline() - num->baseline()), 0, 0);
    numColumn->setSpacing(0);
    numColumn->addWidget(num);
    numColumn->addStretch(1);
    row->addLayout(numColumn);
    row->addWidget(title, 1, Qt::AlignTop);
    // GroupList looks the pill up among the row's children to mark it, so it must keep this
    // parent.
    if (shortcut)
        row->addWidget(new ShortcutPill(*shortcut, selected, this), 0, Qt::AlignVCenter);
    setCursor(Qt::ArrowCursor);
    // GroupList::sync() overrides this to leave a single Tab stop in the list.
    setFocusPolicy(Qt::TabFocus);
    // Name and shortcut are filled in by one arg() call, so that a name containing "%3" is not
    // itself taken for a place to fill.
    setAccessibleName(shortcut ? tr("Group %1, %2, opens with %3").arg(position).arg(name, shortcut->display())
                               : tr("Group %1, %2").arg(position).arg(name));
    // Moving from the keyboard is said where it can be found: dragging cannot be seen.
    setAccessibleDescription((selected ? tr("Selected") : tr("Select to edit")) + QStringLiteral(". ")
                             + tr("Alt+Up and Alt+Down move the group."));
}

void GroupRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 4);
    if (m_selected)
        p.fillRect(rect(), Theme::color(Theme::Role::accent, this));
}

void GroupRow::keyPressEvent(QKeyEvent *event)
{
    // Keys from the keypad, and arrow keys on some platforms, carry KeypadModifier, which must not
    // spoil the match.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Q_EMIT moveRequested(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            Q_EMIT clicked(m_id);
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            Q_EMIT stepRequested(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        default:
            break;
        }
    }
    // Other keys and combinations go to the base class, which ignores them so that the parent gets
    // its turn.
    QWidget::keyPressEvent(event);
}

void GroupRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
}

void GroupRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // Small movements of the hand during a click do not start a drag.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so that a later release does not count as a click as well.
    m_pressed = false;
    auto *mime = new QMimeData;
    // Positions count from 1 and list indices from 0: the third row sends "2".
    mime->setData(QString::fromLatin1(mimeType), QByteArray::number(m_position - 1));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels, so a 200 by 30 row at ratio 2 needs 400 by 60. With
    // the ratio set before render(), the row still draws in its own coordinates and stays sharp.
    QPixmap picture(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    render(&picture);
    drag->setPixmap(picture);
    // The picture hangs from the point where the row was pressed.
    drag->setHotSpot(m_pressPos);
    // exec() returns only when the drag is over, and a drop on the list may by then have replaced
    // this row. Keep it the last statement, with no use of members after it.
    drag->exec(Qt::MoveAction);
}

void GroupRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row cancels the click. The flag is cleared before the signal, because
    // the selection it causes can rebuild the rows.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT clicked(m_id);
}
