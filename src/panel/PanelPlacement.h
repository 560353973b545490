#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

/// Where the panel goes: its top 6 points under the tray icon, its left edge at the icon's,
/// kept 8 points inside the screen's available area.
namespace PanelPlacement {

constexpr int kGap = 6;
constexpr int kMargin = 8;
constexpr int kFallbackInset = 12;

/// The panel's top-left corner for a panel of `size` under `anchor` (the tray icon, or the
/// pointer) on a screen whose available area is `available`. Without an anchor the panel
/// hangs from the top of the area, 12 in from its right edge. A tray in the lower half of
/// the screen (a bottom panel) gets the panel above it instead, its bottom 6 points over
/// the icon, so that it does not open off screen.
QPoint topLeft(std::optional<QRect> anchor, QSize size, std::optional<QRect> available);

/// The same for a panel that is open with its top at `openTop` and changes to `size`. Above a
/// bottom tray its top edge stays, so that what was just clicked stays under the pointer; it
/// moves up only by what no longer fits above the tray. Under a top tray nothing differs.
QPoint topLeftWhileOpen(std::optional<QRect> anchor, QSize size, std::optional<QRect> available, int openTop);

} // namespace PanelPlacement
