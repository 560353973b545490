/*
 * Paints a dot or a ring for the running state given at construction, and nothing for an app that
 * is not running.
 */
#include "style/RunningDot.h"

#include "style/Theme.h"

#include <QPainter>

RunningDot::RunningDot(RunningApps::State state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RunningDot::paintEvent(QPaintEvent *)
{
    if (m_state == RunningApps::State::notRunning)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    if (m_state == RunningApps::State::hidden) {
        // A faded dot would fall below 3:1; a ring tells hidden from shown at full ink.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen falls outside the path, so the 0.75 inset gives a 4.5 path whose
        // outer edge is the full 6.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(rect()));
    }
}
