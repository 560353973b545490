#pragma once

#include <QHash>
#include <QUuid>

/// Which of a group's three shortcuts fired. Never stored.
enum class GroupHotkeyAction { open, hide, quit };

/// What a registered shortcut fires: one action of one group.
struct HotkeyTarget
{
    QUuid group;
    GroupHotkeyAction action = GroupHotkeyAction::open;

    bool operator==(const HotkeyTarget &) const = default;
};

inline size_t qHash(const HotkeyTarget &t, size_t seed = 0)
{
    return qHashMulti(seed, t.group, int(t.action));
}

inline const char *actionName(GroupHotkeyAction a)
{
    switch (a) {
    case GroupHotkeyAction::open: return "open";
    case GroupHotkeyAction::hide: return "hide";
    case GroupHotkeyAction::quit: return "quit";
    }
    return "?";
}
