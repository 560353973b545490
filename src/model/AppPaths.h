#pragma once

#include <QSettings>
#include <QString>

#include <memory>

/// Where Ostrel keeps its files: the groups file under $XDG_DATA_HOME/Tavrin and one INI
/// settings file under $XDG_CONFIG_HOME/Tavrin.
namespace AppPaths {

QString groupsFile();
QString settingsFile();
/// The settings file, opened afresh; QSettings shares one cache per file within the process.
std::unique_ptr<QSettings> openSettings();
/// Folders holding Ostrel's installed data ("Fonts", pictures), the build tree's first when
/// running from it.
QStringList dataDirs();

} // namespace AppPaths
