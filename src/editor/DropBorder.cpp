/*
 * Draws a frame along its inner edges and lets mouse events through.
 */
#include "editor/DropBorder.h"

#include "style/Theme.h"

#include <QPainter>

DropBorder::DropBorder(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropBorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Theme::color(Theme::Role::ink, this), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Half of the 4-wide pen falls outside its path, hence the inset of 2.
    p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
}
