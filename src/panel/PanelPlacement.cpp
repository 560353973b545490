#include "panel/PanelPlacement.h"

#include <algorithm>

QPoint PanelPlacement::topLeft(std::optional<QRect> anchor, QSize size, std::optional<QRect> available)
{
    int x = 0;
    int y = 0;
    if (anchor) {
        x = anchor->x();
        const bool trayBelowMiddle = available && anchor->center().y() > available->center().y();
        // For an icon 24 high and a panel 400 high: icon at y 1050, below the middle, gives 1050 -
        // 6 - 400 = 644; icon at y 0 gives 0 + 24 + 6 = 30.
        y = trayBelowMiddle ? anchor->y() - kGap - size.height() : anchor->y() + anchor->height() + kGap;
    } else {
        const QRect area = available.value_or(QRect());
        x = area.x() + area.width() - size.width() - kFallbackInset;
        y = area.y() + kGap;
    }
    if (available) {
        // When the panel is wider than the area allows, the right-hand rule wins.
        x = std::max(x, available->x() + kMargin);
        x = std::min(x, available->x() + available->width() - size.width() - kMargin);
    }
    return {x, y};
}

QPoint PanelPlacement::topLeftWhileOpen(std::optional<QRect> anchor, QSize size, std::optional<QRect> available, int openTop)
{
    QPoint placed = topLeft(anchor, size, available);
    const bool trayBelowMiddle = anchor && available && anchor->center().y() > available->center().y();
    if (trayBelowMiddle) // placed.y() is the top that puts the bottom on the tray
        placed.setY(std::min(openTop, placed.y()));
    return placed;
}
