/*
 * Measures and paints a check box from one shared geometry: sizeHint() reserves the room,
 * boxRect() places the square, and paintEvent() layers fill, tick, pressed shade, focus ring and
 * label around it.
 */
#include "style/ThemedCheckBox.h"

#include "style/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kGap = 8;
constexpr int kRing = 3; // room for the focus ring around the box
} // namespace

QSize ThemedCheckBox::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : kGap + fm.horizontalAdvance(text());
    // Without text the width is 3 + 16 + 3 = 22 pixels; text adds the gap and its own advance.
    return {kRing + kBox + textWidth + kRing, std::max(kBox + 2 * kRing, fm.height())};
}

QRect ThemedCheckBox::boxRect() const
{
    return {kRing, (height() - kBox) / 2, kBox, kBox};
}

void ThemedCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    // A one-pixel pen straddles its path, so the half-pixel inset puts the outline on whole
    // pixels: sides at 3.5 and 18.5 fill columns 3 and 18.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!isEnabled())
        p.setOpacity(0.45);
    if (isChecked()) {
        p.setPen(QPen(ink, 1));
        p.setBrush(ink);
        p.drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        tick.moveTo(box.left() + 3.5, box.center().y() + 0.5);
        tick.lineTo(box.left() + 6.5, box.bottom() - 4);
        tick.lineTo(box.right() - 3, box.top() + 4);
        p.setPen(QPen(Theme::color(Theme::Role::paper, this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(Theme::color(Theme::Role::edge, this), 1));
        p.setBrush(Theme::color(Theme::Role::field, this));
        p.drawRoundedRect(box, 3, 3);
    }
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(127, 127, 127, 60));
        p.drawRoundedRect(box, 3, 3);
    }
    if (Theme::showsFocusRing(this))
        Theme::paintFocusRing(&p, QRectF(boxRect()).adjusted(-kRing, -kRing, kRing, kRing), this, 5);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    p.setPen(ink);
    p.setFont(font());
    // QRect::right() is the last column inside the box, 18 here, so the + 1 makes the label start
    // at 3 + 16 + 8 = 27, as sizeHint() counts it.
    const QRect label(boxRect().right() + 1 + kGap, 0, width() - boxRect().right() - 1 - kGap, height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
