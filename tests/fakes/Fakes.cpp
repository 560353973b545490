/*
 * Keeps global keys in memory: registering fills `live`, which press() searches to emit the
 * signal.
 */
#include "Fakes.h"

GlobalKeyService::Result FakeGlobalKeyService::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    calls.append({id, keyCode, modifiers});
    const Combo combo{keyCode, modifiers};
    if (taken.contains(combo))
        return {Status::Failed, QStringLiteral("taken by another client")};
    // A pending combination goes live too, so press() already finds it.
    live.insert(id, combo);
    return {pending.contains(combo) ? Status::Pending : Status::Registered, {}};
}

void FakeGlobalKeyService::unregisterKey(quint32 id)
{
    ++unregisterCalls;
    live.remove(id);
}

bool FakeGlobalKeyService::press(quint32 keyCode, quint32 modifiers)
{
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (it.value() == Combo{keyCode, modifiers}) {
            Q_EMIT pressed(it.key());
            // Returning at once avoids advancing an iterator that a slot may have invalidated by
            // unregistering.
            return true;
        }
    }
    return false;
}
