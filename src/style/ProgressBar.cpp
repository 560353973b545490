/*
 * Paints a capsule track and, over it, a bar for the fraction given at construction. The width
 * calculation is a static function apart from the painting, so it can be used without a widget.
 */
#include "style/ProgressBar.h"

#include "style/Theme.h"

#include <QPainter>

#include <algorithm>

ProgressBar::ProgressBar(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction)
{
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal ProgressBar::barWidth(qreal offered, double fraction)
{
    if (!(fraction > 0)) // NaN counts as nothing done
        return 0;
    // Of 200 offered, 0.25 gives 50 and 1.5 gives 200.
    return offered * std::min(fraction, 1.0);
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    p.setBrush(Theme::color(Theme::Role::accentDeep, this));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const qreal w = barWidth(width(), m_fraction);
    if (w > 0) {
        p.setBrush(Theme::color(Theme::Role::ink, this));
        // A very short bar gets a smaller horizontal radius so its rounded ends just meet: 2
        // rather than 4.5 when w is 4.
        p.drawRoundedRect(QRectF(0, 0, w, height()), std::min(radius, w / 2), radius);
    }
}
