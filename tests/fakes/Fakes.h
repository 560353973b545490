#pragma once

#include "platform/GlobalKeyService.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <tuple>

/// A global-key service that grants everything except the combinations marked taken.
class FakeGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    using Combo = std::pair<quint32, quint32>; // key code, modifiers

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterKey(quint32 id) override;
    bool isAvailable() const override { return true; }

    /// Presses a combination as the desktop would: emits `pressed` for its live registration.
    bool press(quint32 keyCode, quint32 modifiers);

    QSet<Combo> taken;                    ///< refused as if another client held them
    QSet<Combo> pending;                  ///< answered later
    QHash<quint32, Combo> live;           ///< id → combination
    QList<std::tuple<quint32, quint32, quint32>> calls; ///< every registerKey call
    int unregisterCalls = 0;
};
