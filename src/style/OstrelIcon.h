#pragma once

#include <QIcon>

/// Ostrel's own application icon, for its windows.
namespace OstrelIcon {

/// The installed theme icon "org.tavrin.Ostrel", else the copy built into the program (a build run
/// from its folder has nothing installed).
QIcon application();

/// The name the desktop entry and the installed icons share.
inline constexpr char kName[] = "org.tavrin.Ostrel";

} // namespace OstrelIcon
