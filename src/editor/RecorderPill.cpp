/*
 * Draws the recorder's capsule in one of three looks and reports its size and click area. The
 * owner pushes each change through setState, which stores the state and derives the button text,
 * tooltip and accessible texts from it. Painting and sizing then read only the stored state and
 * text, measured and drawn with the same font.
 */
#include "editor/RecorderPill.h"

#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
QFont pillFont() { return Theme::system(13, QFont::Medium); }
} // namespace

RecorderPill::RecorderPill(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void RecorderPill::setState(State state, const QString &shortcut, const QString &spelledOut)
{
    m_state = state;
    switch (state) {
    case State::empty: setText(tr("Record shortcut")); break;
    case State::set: setText(shortcut); break;
    case State::recording: setText(tr("Press shortcut…")); break;
    }
    const QString help = state == State::recording ? tr("Esc cancels, ⌫ clears") : tr("Click to record a new shortcut");
    // Every call overwrites the accessible name, so a caller that wants its own wording has to set
    // it after setState, as ShortcutRecorder::updateView does.
    if (state == State::set && !spelledOut.isEmpty()) {
        setToolTip(spelledOut + QLatin1Char('\n') + help);
        setAccessibleName(spelledOut);
    } else {
        setToolTip(help);
        setAccessibleName(text());
    }
    setAccessibleDescription(help);
    updateGeometry();
    // The colours depend on the state, which setText knows nothing of, so the repaint is requested
    // here.
    update();
}

QSize RecorderPill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    // Leaves 14 pixels at either side of the text and 4 above and below; rounding up keeps a
    // fractional text width from being cut.
    return QSize(qCeil(fm.horizontalAdvance(text())) + 28, qCeil(fm.height()) + 8);
}

bool RecorderPill::hitButton(const QPoint &pos) const
{
    // The radius is half the height, so the ends are half circles and a click in a corner outside
    // them does not count.
    const qreal r = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), r, r);
    return capsule.contains(QPointF(pos));
}

void RecorderPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, height() / 2.0);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    QColor text = ink;
    QColor fill = Qt::transparent;
    qreal outline = 1;
    if (m_state == State::set) {
        text = Theme::color(Theme::Role::paper, this);
        fill = ink;
        outline = 0;
    } else if (m_state == State::recording) {
        text = Theme::color(Theme::Role::onAccent, this);
        fill = Theme::color(Theme::Role::accent, this);
        outline = 0;
    }
    // The half-pixel inset keeps the 1-pixel outline inside the widget: 100 by 24 becomes 99 by
    // 23, with a radius of 11.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(outline > 0 ? QPen(ink, outline) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setFont(pillFont());
    p.setPen(text);
    p.drawText(rect(), Qt::AlignCenter, this->text());
}
