#include "style/ClickArea.h"

#include "style/FocusRing.h"
#include "style/KeyboardUse.h"

#include <QKeyEvent>
#include <QPainter>

ClickArea::ClickArea(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    // A button would not shrink below its size hint: a long group name would widen the list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClickArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 8);
}

void ClickArea::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    // Up and Down go from group to group; Tab still visits every control between them.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        KeyboardUse::moveBetweenEntries(this, event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
