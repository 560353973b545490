/*
 * Paints a small ink dot whose opacity stands for an app's running state. The state is fixed at
 * construction, and the static mapping to opacity decides both whether and how strongly the dot is
 * painted.
 */
#include "style/RunningDot.h"

#include "style/Theme.h"

#include <QPainter>

RunningDot::RunningDot(RunningApps::State state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setFixedSize(4, 4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal RunningDot::opacityFor(RunningApps::State state)
{
    switch (state) {
    case RunningApps::State::notRunning: return 0;
    case RunningApps::State::hidden: return 0.35;
    case RunningApps::State::visible: return 1;
    }
    // Reached only by a value outside the three cases, which then shows no dot.
    return 0;
}

void RunningDot::paintEvent(QPaintEvent *)
{
    const qreal opacity = opacityFor(m_state);
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(Theme::Role::ink, this));
    p.drawEllipse(QRectF(rect()));
}
