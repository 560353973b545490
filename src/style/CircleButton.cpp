/*
 * Draws a round symbol button and limits its mouse hits to the circle. The constructor fixes the
 * widget to a square of the diameter, and both painting and hit testing work from that square. The
 * help text serves as tooltip and as accessible name, since the button shows only a symbol.
 */
#include "style/CircleButton.h"

#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QPainter>

CircleButton::CircleButton(const QString &symbol, bool filled, int size, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_filled(filled), m_size(size)
{
    setToolTip(help);
    setFixedSize(size, size);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(help);
}

void CircleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Declared after the painter, so it is destroyed first and draws the ring while the painter is
    // still active. It resets the opacity, so the fade of a pressed button does not dim the ring.
    const FocusRing ring(&p, this, height() / 2.0);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5); // a 1-pixel ring inside the bounds
    p.setPen(QPen(ink, 1));
    p.setBrush(m_filled ? QBrush(ink) : QBrush(Qt::NoBrush));
    p.drawEllipse(r);
    Symbols::paint(&p, rect(), m_symbol, m_filled ? Theme::color(Theme::Role::paper, this) : ink, symbolPointSize(),
                   QFont::Medium);
}

bool CircleButton::hitButton(const QPoint &pos) const
{
    // Measures from the pixel's centre. With size 20, pixel (10, 0) gives 0.25 + 90.25 = 90.5,
    // within 100, and hits; the corner (0, 0) gives 180.5 and misses.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal radius = m_size / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}
