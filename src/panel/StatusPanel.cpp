/*
 * Holds the content in a frameless window on top of others and sets it off with a shadow if a
 * compositor runs, else with a thin edge. The constructor decides this once, and m_shadow is the
 * margin between window and content from then on. Callers speak of the content's rectangle only,
 * and setContent() must come before setContentGeometry().
 */
#include "panel/StatusPanel.h"

#include "platform/linux/PanelWindowHints.h"
#include "style/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

// Drawn over the content's outermost pixels, so the panel keeps its size and place.
class EdgeOverlay : public QWidget
{
public:
    explicit EdgeOverlay(QWidget *parent) : QWidget(parent)
    {
        // The overlay covers the whole content, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(Theme::color(Theme::Role::edge, this), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1-wide line inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

StatusPanel::StatusPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setWindowTitle(QStringLiteral("Ostrel"));
    if (PanelWindowHints::compositorRunning()) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_shadow = 16;
    } else {
        m_edge = new EdgeOverlay(this);
    }
}

void StatusPanel::setContent(QWidget *content)
{
    m_content = content;
    content->setParent(this);
    content->move(m_shadow, m_shadow);
    // A newly parented child lies on top and would hide the edge.
    if (m_edge)
        m_edge->raise();
}

void StatusPanel::setContentGeometry(const QRect &rect)
{
    if (!m_content)
        return;
    m_content->setGeometry(m_shadow, m_shadow, rect.width(), rect.height());
    if (m_shadow > 0) {
        // A widget mask clips the content and everything in it to the rounded shape.
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, rect.width(), rect.height()), kCornerRadius, kCornerRadius);
        m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    if (m_edge) {
        m_edge->setGeometry(0, 0, rect.width(), rect.height());
        m_edge->raise();
    }
    // With a margin of 16, content of 380 × 500 at (100, 50) gets a window of 412 × 532 at (84,
    // 34).
    setGeometry(rect.adjusted(-m_shadow, -m_shadow, m_shadow, m_shadow));
}

QRect StatusPanel::contentGeometry() const
{
    return geometry().adjusted(m_shadow, m_shadow, -m_shadow, -m_shadow);
}

bool StatusPanel::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        Q_EMIT contentLayoutChanged();
    // The base class runs paintEvent(), so painted() comes after the drawing.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint)
        Q_EMIT painted();
    return handled;
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    if (m_shadow <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A soft shadow from stacked translucent rounded rectangles, a little lower than the
    // panel, like the light falls from above.
    const QRectF panel = QRectF(rect()).adjusted(m_shadow, m_shadow, -m_shadow, -m_shadow);
    // Layers add up towards the panel. The first to show is i = 12, with alpha 1; it reaches 12 +
    // 3 = 15 below the panel, within the margin of 16.
    for (int i = m_shadow; i > 0; --i) {
        const qreal alpha = 0.16 * (1.0 - qreal(i) / m_shadow) * (1.0 - qreal(i) / m_shadow);
        p.setBrush(QColor(0, 0, 0, int(255 * alpha / 2.5)));
        p.drawRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), kCornerRadius + i, kCornerRadius + i);
    }
}
