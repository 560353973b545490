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
/// The folder for the instance lock and the control socket: $XDG_RUNTIME_DIR when it is a
/// folder of this user's that nobody else may enter, else the groups file's folder when
/// nobody else may write there. Empty, with `error` saying why, when neither is safe;
/// `passedOver` says why a set XDG_RUNTIME_DIR was not used.
QString runtimeDir(QString *error = nullptr, QString *passedOver = nullptr);
/// Where a copy of groups that could not be saved goes: $XDG_STATE_HOME/Tavrin, then the
/// home folder.
QStringList rescueDirs();
/// Folders holding Ostrel's installed data ("Fonts", pictures), the build tree's first when
/// running from it.
QStringList dataDirs();

} // namespace AppPaths
