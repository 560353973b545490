#pragma once

#include "platform/GlobalKeyService.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

/// Global shortcuts on Sway without a line in its config: each combination is bound at run
/// time over Sway's IPC to a `nop` command carrying Ostrel's tag, and Sway's `binding` events
/// say when one is pressed; no process starts for a press. A combination Sway's own config
/// binds stays Sway's. Sway forgets run-time bindings when it reloads its config: they are
/// bound again then. They are unbound when Ostrel releases them or quits.
class SwayGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    /// Connected to $SWAYSOCK, or nullptr with the reason (not Sway, or Sway does not answer).
    static SwayGlobalKeyService *create(QObject *parent, QString *reason);
    ~SwayGlobalKeyService() override;

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterKey(quint32 id) override;
    bool isAvailable() const override { return m_commands >= 0; }
    QString unavailableReason() const override { return m_lostReason; }

    /// Sway's name for a combination: "Mod4+Control+1" (modifiers, then the key's keysym);
    /// nothing for a key with no keysym name.
    static std::optional<QString> combination(quint32 keyCode, quint32 modifiers);
    /// The command a binding of `id` runs in Sway: a `nop` whose text names this process.
    static QString command(qint64 pid, quint32 id);
    /// The id a `binding` event's payload reports pressed for process `pid`.
    static std::optional<quint32> pressedId(const QByteArray &event, qint64 pid);
    /// Whether a `workspace` event's payload says Sway reloaded its config.
    static bool isReload(const QByteArray &event);

private:
    struct Registration
    {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        QString combination;
    };

    SwayGlobalKeyService(int commands, int events, QObject *parent);
    Result bind(quint32 id, const Registration &r);
    bool run(const QString &commands, QString *error);
    /// The config's own bindings, read again after a while or a reload.
    const QHash<std::pair<quint32, QString>, QString> &configBindings();
    void readEvents();
    void rebindAll();
    void lose(const QString &reason);

    int m_commands = -1; ///< requests, answered in turn
    int m_events = -1;   ///< binding and workspace events
    std::unique_ptr<QSocketNotifier> m_reader;
    QByteArray m_in;
    QHash<quint32, Registration> m_bound;
    std::optional<QHash<std::pair<quint32, QString>, QString>> m_config;
    QElapsedTimer m_configAge;
    QString m_lostReason;
};
