#pragma once

#include "model/AppPaths.h"

#include <QSettings>

/// Marks the one-time shortcut migrations done in the (test-mode) settings, so that a store
/// starts with exactly the groups a test wrote.
inline void markShortcutMigrationsDone()
{
    const auto settings = AppPaths::openSettings();
    settings->setValue(QStringLiteral("didAddHideQuitDefaults"), true);
    settings->setValue(QStringLiteral("didAddQuitFallback345"), true);
    settings->sync();
}
