#pragma once

#include "hotkeys/Hotkey.h"
#include "model/HotkeyTarget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <utility>

#include "platform/GlobalKeyService.h"

/// Keeps the group shortcuts registered with the desktop and turns presses back into targets.
/// Ids run from 1 in each registration pass, in the order registrations succeed; a press is
/// resolved on the main loop against the ids current at that moment.
class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    using Entry = std::pair<HotkeyTarget, Hotkey>;
    using Callback = std::function<void(const HotkeyTarget &)>;

    static HotkeyManager &shared();

    /// Replaces the service (the platform's at start-up, a fake in tests). Registrations made
    /// with the old service are released first. Not owned.
    void setService(GlobalKeyService *service);
    GlobalKeyService *service() const { return m_service; }

    /// Replaces every earlier registration with `entries`; of two entries on the same key code
    /// and modifiers the first keeps the combination, whatever their key texts. An entry whose
    /// modifiers Hotkey::registrationProblem() refuses is never offered to the service.
    /// Returns the targets that could not be registered.
    QSet<HotkeyTarget> registerHotkeys(const QList<Entry> &entries, Callback onFire);
    void unregisterAll();

    /// Why a target of the last pass failed, empty when it did not. A combination an earlier
    /// entry holds names that entry by group id; see holder().
    QString failureReason(const HotkeyTarget &target) const { return m_failureReasons.value(target); }
    /// The earlier entry of the last pass that holds the combination `target` asked for, when
    /// that is why `target` failed.
    std::optional<HotkeyTarget> holder(const HotkeyTarget &target) const
    {
        if (auto it = m_holders.constFind(target); it != m_holders.cend())
            return *it;
        return std::nullopt;
    }
    /// The target registered under `id` now, if any.
    std::optional<HotkeyTarget> target(quint32 id) const;
    /// The targets of the last pass whose registration the desktop has not answered yet (a
    /// portal waiting for the user's approval in its dialog): neither registered nor failed.
    const QSet<HotkeyTarget> &waiting() const { return m_waiting; }

Q_SIGNALS:
    /// A registration the service answered late was refused.
    void registrationFailed(const HotkeyTarget &target, const QString &reason);
    /// A target left waiting(): granted, or refused (registrationFailed comes first).
    void waitingChanged();

private:
    explicit HotkeyManager(QObject *parent = nullptr);
    void onPressed(quint32 id);
    void dispatch(quint32 id);
    void onServiceFailure(quint32 id, const QString &reason);
    void onServiceGrant(quint32 id);

    QPointer<GlobalKeyService> m_service;
    QList<quint32> m_refs;
    QHash<quint32, HotkeyTarget> m_targetForID;
    QHash<HotkeyTarget, QString> m_failureReasons;
    QHash<HotkeyTarget, HotkeyTarget> m_holders;
    QSet<HotkeyTarget> m_waiting;
    Callback m_onFire;
};
