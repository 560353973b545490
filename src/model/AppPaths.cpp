#include "model/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString AppPaths::groupsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/Tavrin/groups.json");
}

QString AppPaths::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1String("/Tavrin/Ostrel.conf");
}

std::unique_ptr<QSettings> AppPaths::openSettings()
{
    return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
}

QStringList AppPaths::dataDirs()
{
    QStringList dirs;
    // Next to the binary in an install tree (<prefix>/bin/../share/ostrel) wins, so that a
    // relocated install finds its own data.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        const QString relocated = QDir::cleanPath(appDir + QLatin1String("/../share/ostrel"));
        if (QFileInfo(relocated).isDir())
            dirs << relocated;
        if (QFileInfo::exists(appDir + QLatin1String("/CMakeCache.txt")) && QFileInfo(QStringLiteral(OSTREL_SOURCE_DATA_DIR)).isDir())
            dirs << QStringLiteral(OSTREL_SOURCE_DATA_DIR);
    }
    const QString installed = QStringLiteral(OSTREL_INSTALL_DATA_DIR);
    if (!dirs.contains(installed) && QFileInfo(installed).isDir())
        dirs << installed;
    return dirs;
}
