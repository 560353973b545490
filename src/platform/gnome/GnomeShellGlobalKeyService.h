#pragma once

#include "platform/GlobalKeyService.h"

#include <QHash>
#include <QStringList>

#include <optional>

class QDBusServiceWatcher;

/// Global shortcuts on GNOME Shell through Ostrel's Shell extension, which grabs accelerators
/// in the shell for Ostrel's connection alone and lets them go when Ostrel leaves the bus.
/// Every registration is answered at once: 0 from the shell means another binding holds the
/// combination, and the reason names the GNOME setting that holds it where one does. GNOME 50
/// grants a grab of a combination its own settings hold, yet keeps the presses: such a grab is
/// let go and reported failed once the settings are read (in the background, after the first
/// grab).
class GnomeShellGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    /// A service when the extension is on the session bus, or nullptr with the reason.
    static GnomeShellGlobalKeyService *create(QObject *parent, QString *reason);

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterKey(quint32 id) override;
    bool isAvailable() const override { return true; }

    /// GNOME's name of a combination ("<Control><Super>1"), or nothing for a key it cannot name.
    static std::optional<QString> accelerator(quint32 keyCode, quint32 modifiers);
    /// The setting of `settingsDump` (lines of `gsettings list-recursively`: schema, key,
    /// value) whose value holds `accelerator`, as "schema key", or nothing.
    static std::optional<QString> holder(const QString &accelerator, const QString &settingsDump);

private Q_SLOTS:
    void onActivated(uint action, uint timestamp);

private:
    explicit GnomeShellGlobalKeyService(QObject *parent);
    struct Registration
    {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        QString accelerator;
        uint action = 0; ///< the shell's number for the grab; 0 while not held
    };
    Result grab(Registration &r);
    QString takenReason(const QString &accelerator);
    void readSettings();
    void settingsRead(const QString &dump);
    std::optional<QString> settingHolding(const QString &accelerator) const;
    void shellOwnerChanged(const QString &newOwner);

    QHash<quint32, Registration> m_registrations;
    QDBusServiceWatcher *m_watcher = nullptr;
    std::optional<QString> m_settings; ///< GNOME's key settings, read once
    bool m_readingSettings = false;
};
