#pragma once

#include <QIcon>

/// The tray picture: Ostrel's own mark in two tones, ink inside a halo of paper in the
/// desktop's scheme, so that it stands out on light and dark trays alike; drawn 18/22 of the
/// tray's icon height; the bolt symbol when the picture is missing. StatusNotifierItem hosts
/// are offered the installed symbolic icon instead, which they recolour.
namespace MenuBarIcon {

/// The theme name of the symbolic variant installed with Ostrel's icons.
inline constexpr char kSymbolicName[] = "org.tavrin.Ostrel-symbolic";

/// Made on first use and kept for the process.
QIcon image();

/// True when the picture came from the resource "MenuBarIcon" rather than the fallback.
bool isOwnPicture();

} // namespace MenuBarIcon
