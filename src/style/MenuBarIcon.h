#pragma once

#include <QIcon>

/// The tray picture: Ostrel's own monochrome template, tinted to suit the desktop's light
/// or dark panels, drawn 18/22 of the tray's icon height; the bolt symbol when the picture
/// is missing.
namespace MenuBarIcon {

/// Made on first use and kept for the process.
QIcon image();

/// True when the picture came from the resource "MenuBarIcon" rather than the fallback.
bool isOwnPicture();

} // namespace MenuBarIcon
