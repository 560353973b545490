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

#include "platform/DesktopShortcutService.h"

/// A desktop that holds the combinations in `held`, or cannot be asked (`canTell` false).
class FakeDesktopShortcuts : public DesktopShortcutService
{
public:
    std::optional<QSet<Hotkey>> held(const QList<Hotkey> &candidates) override
    {
        asked += candidates;
        if (!canTell)
            return std::nullopt;
        QSet<Hotkey> out;
        for (const Hotkey &h : candidates)
            if (holds.contains(h))
                out.insert(h);
        return out;
    }

    /// GNOME 48's own digits: Super+N (the dash's app N), Ctrl+Super+N (a new window of it),
    /// Alt+Super+8 (the magnifier).
    static QSet<Hotkey> gnome48()
    {
        QSet<Hotkey> out;
        for (int n = 1; n <= 9; ++n)
            out << Hotkey::digit(n, Hotkey::Command) << Hotkey::digit(n, Hotkey::Control | Hotkey::Command);
        out << Hotkey::digit(8, Hotkey::Option | Hotkey::Command);
        return out;
    }

    QSet<Hotkey> holds;
    bool canTell = true;
    QList<Hotkey> asked;
};
