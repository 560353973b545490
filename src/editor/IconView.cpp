/*
 * Paints its icon centred in a square of fixed side, and repaints when setIcon() replaces it.
 */
#include "editor/IconView.h"

#include <QPainter>

IconView::IconView(const QIcon &icon, int side, QWidget *parent) : QWidget(parent), m_icon(icon), m_side(side)
{
    setFixedSize(side, side);
}

void IconView::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_icon.paint(&p, rect(), Qt::AlignCenter);
}
