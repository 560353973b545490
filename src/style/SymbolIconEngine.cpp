/*
 * Renders a symbol for QIcon at paint time, in the ink of the widget being painted on; pixmap()
 * goes through paint() with a pixmap as the device, so there the application's scheme decides.
 */
#include "style/SymbolIconEngine.h"

#include "style/Symbols.h"
#include "style/Theme.h"

#include <QPainter>
#include <QWidget>

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    // A widget being rendered into a pixmap still reports itself as the painter's device.
    const auto *widget = dynamic_cast<const QWidget *>(painter->device());
    QColor ink = Theme::color(Theme::Role::ink, widget);
    if (mode == QIcon::Disabled)
        ink.setAlphaF(0.35);
    // The largest square that fits, centred below: a 30 by 20 rect gives a side of 20 and an x
    // offset of 5.
    const int side = qMin(rect.width(), rect.height());
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = Symbols::pixmap(m_symbol, ink, side, dpr, QFont::Normal);
    painter->drawPixmap(QPoint(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2), pm);
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
}
