#pragma once

#include "style/Theme.h"

#include <QPainter>
#include <QWidget>

/// Draws the keyboard focus ring around a control when its paint event ends, over whatever
/// the control drew, and only while it has the focus. Made right after the painter.
class FocusRing
{
public:
    FocusRing(QPainter *painter, const QWidget *widget, qreal radius, QRectF rect = {})
        : m_painter(painter), m_widget(widget), m_radius(radius), m_rect(rect.isNull() ? QRectF(widget->rect()) : rect)
    {
    }
    ~FocusRing()
    {
        if (!Theme::showsFocusRing(m_widget))
            return;
        m_painter->setOpacity(1.0);
        Theme::paintFocusRing(m_painter, m_rect, m_widget, m_radius);
    }
    FocusRing(const FocusRing &) = delete;
    FocusRing &operator=(const FocusRing &) = delete;

private:
    QPainter *m_painter;
    const QWidget *m_widget;
    qreal m_radius;
    QRectF m_rect;
};
