#pragma once

#include "style/Theme.h"

#include <QColor>
#include <QIcon>
#include <QList>

#include <optional>

/// The tray picture: Ostrel's own mark in two tones, ink inside a halo of paper, so that it
/// stands out on light and dark trays alike; drawn 18/22 of the tray's icon height; the bolt
/// symbol when the picture is missing. The ink is the tray's own scheme where Ostrel could
/// see the tray (an XEmbed tray on X11), else the desktop's. StatusNotifierItem hosts are
/// offered the installed symbolic icon instead, which they recolour.
namespace MenuBarIcon {

/// The theme name of the symbolic variant installed with Ostrel's icons.
inline constexpr char kSymbolicName[] = "org.tavrin.Ostrel-symbolic";

/// Made on first use and kept for the process.
QIcon image();

/// True when the picture came from the resource "MenuBarIcon" rather than the fallback.
bool isOwnPicture();

/// The scheme of a tray whose ground shows these colours (pixels around the icon): dark when
/// light ink stands out more from most of them.
Theme::Scheme schemeOfTray(const QList<QColor> &ground);
/// The tray's scheme once seen; without one the desktop's is used.
void setTrayScheme(std::optional<Theme::Scheme> scheme);
std::optional<Theme::Scheme> trayScheme();

} // namespace MenuBarIcon
