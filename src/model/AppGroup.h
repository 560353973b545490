#pragma once

#include "hotkeys/Hotkey.h"
#include "model/AppItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

/// A named group of apps with up to three shortcuts.
struct AppGroup
{
    QUuid id = QUuid::createUuid();
    QString name;
    QList<AppItem> apps;
    std::optional<Hotkey> hotkey;     ///< opens the group
    std::optional<Hotkey> hideHotkey; ///< hides the group's apps, or shows them again
    std::optional<Hotkey> quitHotkey; ///< quits the group's apps

    bool operator==(const AppGroup &) const = default;
};
// Every member moves by memcpy: lists of groups grow without copying each one.
Q_DECLARE_TYPEINFO(AppGroup, Q_RELOCATABLE_TYPE);

inline size_t qHashOptional(const std::optional<Hotkey> &h, size_t seed)
{
    return h ? qHash(*h, seed) : qHash(0x9e3779b9u, seed);
}

inline size_t qHash(const AppGroup &g, size_t seed = 0)
{
    seed = qHashMulti(seed, g.id, g.name, g.apps);
    seed = qHashOptional(g.hotkey, seed);
    seed = qHashOptional(g.hideHotkey, seed);
    return qHashOptional(g.quitHotkey, seed);
}
