/*
 * Turns key codes into accelerator strings, has the extension grab them in the shell and emits
 * pressed() with the caller's id when the shell reports a grab's action number. m_registrations
 * ties id, accelerator and action together: registerKey() fills it, onActivated() searches it, and
 * a release, a conflict or a failed new grab takes entries out. A dump of GNOME's key settings,
 * kept in m_settings, is searched before a grab to foresee a conflict. While there is no dump, a
 * granted grab starts a background read, and settingsRead() then checks the grabs already made.
 */
#include "platform/gnome/GnomeShellGlobalKeyService.h"

#include "hotkeys/Hotkey.h"
#include "platform/gnome/GnomeShellExtension.h"
#include "platform/portal/PortalGlobalKeyService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

Q_LOGGING_CATEGORY(lcGnomeKeys, "ostrel.gnomekeys", QtWarningMsg)

namespace {

// Limits the D-Bus calls and the wait for gsettings alike. A refused first grab can spend it twice
// on the calling thread, once for the answer and once for the settings, so about 4 s.
constexpr int kCallTimeoutMs = 2000;

// The schemas whose keys GNOME Shell and mutter bind.
const QStringList kKeySchemas{
    QStringLiteral("org.gnome.shell.keybindings"),      QStringLiteral("org.gnome.desktop.wm.keybindings"),
    QStringLiteral("org.gnome.mutter.keybindings"),     QStringLiteral("org.gnome.mutter.wayland.keybindings"),
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
};

// An accelerator as a set of modifiers and a key, so that "<Super><Ctrl>a" and "<Primary><Super>A" compare equal.
struct Combo
{
    QSet<QString> modifiers;
    QString key;
    bool operator==(const Combo &) const = default;
};

// Takes bracketed names from the front as modifiers and the rest as the key, in lower case:
// "<Primary><Super>A" gives {control, super} and "a".
std::optional<Combo> parse(const QString &accelerator)
{
    static const QRegularExpression part(QStringLiteral("<([A-Za-z0-9_]+)>"));
    // Spellings of one modifier share a value here. A name that is not listed stays as it is, in
    // lower case, so it still equals itself.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("ctrl"), QStringLiteral("control")}, {QStringLiteral("primary"), QStringLiteral("control")},
        {QStringLiteral("control"), QStringLiteral("control")}, {QStringLiteral("alt"), QStringLiteral("alt")},
        {QStringLiteral("mod1"), QStringLiteral("alt")},     {QStringLiteral("shift"), QStringLiteral("shift")},
        {QStringLiteral("super"), QStringLiteral("super")},  {QStringLiteral("mod4"), QStringLiteral("super")},
        {QStringLiteral("meta"), QStringLiteral("meta")},    {QStringLiteral("hyper"), QStringLiteral("hyper")},
    };
    Combo c;
    qsizetype at = 0;
    auto it = part.globalMatch(accelerator);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // `at` is where the last modifier ended. In "x<Super>a" the first match starts at 1 while
        // `at` is 0, so the text is no accelerator in this form.
        if (m.capturedStart() != at)
            return std::nullopt;
        const QString name = m.captured(1).toLower();
        c.modifiers.insert(aliases.value(name, name));
        at = m.capturedEnd();
    }
    c.key = accelerator.mid(at).toLower();
    // Modifiers alone, such as "<Super>", name no key to compare.
    if (c.key.isEmpty())
        return std::nullopt;
    return c;
}

} // namespace

// `reason` must point to a string and is written only when nullptr is returned. The service
// belongs to `parent`.
GnomeShellGlobalKeyService *GnomeShellGlobalKeyService::create(QObject *parent, QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *reason = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    // Asked once, at creation. The extension coming and going later is followed by the watcher
    // that the constructor sets up.
    if (!bus.interface()->isServiceRegistered(GnomeShellExtension::service()).value()) {
        *reason = GnomeShellExtension::notEnabledReason();
        return nullptr;
    }
    return new GnomeShellGlobalKeyService(parent);
}

GnomeShellGlobalKeyService::GnomeShellGlobalKeyService(QObject *parent)
    : GlobalKeyService(parent)
{
    // The signal is connected by name, so the text in SLOT() must go on matching onActivated's
    // signature: a mismatch shows at run time, not when compiling.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only the extension's connection is heard; it addresses the presses to Ostrel alone.
    bus.connect(GnomeShellExtension::service(), GnomeShellExtension::path(), GnomeShellExtension::interface(),
                QStringLiteral("AcceleratorActivated"), this, SLOT(onActivated(uint, uint)));
    m_watcher = new QDBusServiceWatcher(GnomeShellExtension::service(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { shellOwnerChanged(newOwner); });
}

std::optional<QString> GnomeShellGlobalKeyService::accelerator(quint32 keyCode, quint32 modifiers)
{
    // A modifier bit unknown here refuses the whole combination. Dropping the bit would grab other
    // keys than the ones asked for.
    if (modifiers & ~Hotkey::knownModifiers)
        return std::nullopt;
    // The portal's names are xkbcommon's keysym names, which mutter's parser takes as well.
    const std::optional<QString> trigger = PortalGlobalKeyService::trigger(keyCode, 0);
    if (!trigger)
        return std::nullopt;
    // The key's name was asked for with modifiers 0, as they are written here in brackets. Control
    // and Command with the key 1 become "<Control><Super>1".
    QString text;
    if (modifiers & Hotkey::Control)
        text += QLatin1String("<Control>");
    if (modifiers & Hotkey::Option)
        text += QLatin1String("<Alt>");
    if (modifiers & Hotkey::Shift)
        text += QLatin1String("<Shift>");
    if (modifiers & Hotkey::Command)
        text += QLatin1String("<Super>");
    return text + *trigger;
}

// Compares parsed combinations, not text, so order, case and aliases of modifiers do not matter.
// The first matching line wins.
std::optional<QString> GnomeShellGlobalKeyService::holder(const QString &accelerator, const QString &settingsDump)
{
    const std::optional<Combo> wanted = parse(accelerator);
    if (!wanted)
        return std::nullopt;
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    for (const QString &line : settingsDump.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line reads like "org.gnome.shell.keybindings toggle-overview ['<Super>s',
        // '<Super>a']": the first two fields name the setting, and a line with fewer than three
        // has no value.
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() < 3)
            continue;
        // A list value has spaces of its own, so everything from the third field on is taken
        // together. Otherwise only the first entry would be seen.
        const QString value = line.section(QLatin1Char(' '), 2);
        auto it = quoted.globalMatch(value);
        // An entry that parse() cannot read gives nothing, which never equals `wanted`, as that
        // holds a value here.
        while (it.hasNext())
            if (parse(it.next().captured(1)) == wanted)
                return fields.at(0) + u' ' + fields.at(1);
    }
    return std::nullopt;
}

// One process for every schema: gsettings prints nothing for a schema this GNOME lacks.
static QStringList settingsCommand()
{
    // The "sh" after the command text fills $0, so the loop starts at the first schema. Without it
    // that schema would become $0 and be skipped.
    return QStringList{QStringLiteral("-c"), QStringLiteral("for s; do gsettings list-recursively \"$s\"; done"), QStringLiteral("sh")} +
           kKeySchemas;
}

// Called by grab() after a refusal. The dump read here stays in m_settings, so later grabs are
// checked against it before the shell is asked.
QString GnomeShellGlobalKeyService::takenReason(const QString &accelerator)
{
    if (!m_settings) {
        // A refusal before the background read came back: read now.
        QProcess gsettings;
        gsettings.start(QStringLiteral("/bin/sh"), settingsCommand());
        // The exit code is not looked at, since the loop returns that of its last schema, which
        // may be one this GNOME lacks. After a timeout m_settings stays unset and the next refusal
        // reads again.
        if (gsettings.waitForFinished(kCallTimeoutMs) && gsettings.exitStatus() == QProcess::NormalExit)
            m_settings = QString::fromUtf8(gsettings.readAllStandardOutput());
        else
            gsettings.kill();
    }
    if (const std::optional<QString> setting = settingHolding(accelerator))
        return QStringLiteral("taken by GNOME Shell (the setting %1)").arg(*setting);
    return QStringLiteral("taken by GNOME Shell or one of its extensions");
}

std::optional<QString> GnomeShellGlobalKeyService::settingHolding(const QString &accelerator) const
{
    // Nothing means either that no setting holds the keys or that there is no dump yet. That is
    // why settingsRead() goes over the existing grabs again.
    return m_settings ? holder(accelerator, *m_settings) : std::nullopt;
}

void GnomeShellGlobalKeyService::readSettings()
{
    // Called after every granted grab, but a finished or running read makes it do nothing. A
    // failed read leaves both unset, so the next grant tries again.
    if (m_settings || m_readingSettings)
        return;
    m_readingSettings = true;
    auto *gsettings = new QProcess(this);
    connect(gsettings, &QProcess::finished, this, [this, gsettings](int, QProcess::ExitStatus status) {
        gsettings->deleteLater();
        m_readingSettings = false;
        if (status == QProcess::NormalExit && !m_settings)
            settingsRead(QString::fromUtf8(gsettings->readAllStandardOutput()));
    });
    // QProcess emits no finished() for a program that did not start, so the cleanup for that case
    // is here. Other errors are left to the handler above.
    connect(gsettings, &QProcess::errorOccurred, this, [this, gsettings](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            gsettings->deleteLater();
            m_readingSettings = false;
        }
    });
    gsettings->start(QStringLiteral("/bin/sh"), settingsCommand());
}

void GnomeShellGlobalKeyService::settingsRead(const QString &dump)
{
    // Set before the loop, because settingHolding() looks in m_settings.
    m_settings = dump;
    // Conflicts are gathered first: unregisterKey() erases from m_registrations, and so may
    // whoever hears registrationFailed, which would upset a loop over it.
    QList<std::pair<quint32, QString>> held;
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it)
        if (const std::optional<QString> setting = settingHolding(it->accelerator))
            held.append({it.key(), *setting});
    for (const auto &[id, setting] : std::as_const(held)) {
        qCDebug(lcGnomeKeys).noquote() << "GNOME Shell granted" << m_registrations.value(id).accelerator << "but its setting"
                                       << setting << "keeps the presses";
        // The grab is let go before the signal, so a receiver that registers the id anew does not
        // have its new grab taken away here.
        unregisterKey(id);
        Q_EMIT registrationFailed(id, QStringLiteral("taken by GNOME Shell (the setting %1)").arg(setting));
    }
}

// Writes the shell's number into `r` but does not store `r`: registerKey() passes a local one and
// inserts it on success, while shellOwnerChanged() passes entries already stored.
GlobalKeyService::Result GnomeShellGlobalKeyService::grab(Registration &r)
{
    // A combination GNOME's settings hold is the shell's, whatever the grab says.
    if (const std::optional<QString> setting = settingHolding(r.accelerator))
        return {Status::Failed, QStringLiteral("taken by GNOME Shell (the setting %1)").arg(*setting)};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        GnomeShellExtension::call(QStringLiteral("GrabAccelerator"), {r.accelerator}), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {Status::Failed, QStringLiteral("the Ostrel GNOME Shell extension did not answer: %1").arg(reply.errorMessage())};
    // A reply without arguments reads as 0 as well and so counts as a refusal.
    r.action = reply.arguments().value(0).toUInt();
    if (!r.action) {
        const QString reason = takenReason(r.accelerator);
        qCDebug(lcGnomeKeys).noquote() << "GNOME Shell refused" << r.accelerator << "-" << reason;
        return {Status::Failed, reason};
    }
    qCDebug(lcGnomeKeys).noquote() << "GNOME Shell granted" << r.accelerator << "as action" << r.action;
    readSettings();
    return {Status::Registered, {}};
}

// Replaces whatever `id` held before. When the new combination fails, the id is left without a
// registration, not with its old keys.
GlobalKeyService::Result GnomeShellGlobalKeyService::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    // The old grab has to go first, or registering the same keys again under the same id would
    // meet itself in the duplicate check below.
    unregisterKey(id);
    Registration r{keyCode, modifiers, accelerator(keyCode, modifiers).value_or(QString()), 0};
    if (r.accelerator.isEmpty())
        return {Status::Failed, QStringLiteral("GNOME Shell has no name for key code %1 with these modifiers").arg(keyCode)};
    // The shell refuses a second grab of the same keys as taken: say who really holds it.
    for (const Registration &other : std::as_const(m_registrations))
        if (other.action && parse(other.accelerator) == parse(r.accelerator))
            return {Status::Failed, QStringLiteral("already grabbed by Ostrel for another shortcut")};
    // Inserted only once granted, after grab() has filled in the action. Entries with action 0
    // therefore come from the extension leaving the bus.
    Result result = grab(r);
    if (result.status == Status::Registered)
        m_registrations.insert(id, r);
    return result;
}

// An unknown id is ignored. Nothing waits for the shell's answer, and an entry with action 0 has
// no grab to release.
void GnomeShellGlobalKeyService::unregisterKey(quint32 id)
{
    const auto it = m_registrations.constFind(id);
    if (it == m_registrations.cend())
        return;
    if (it->action)
        QDBusConnection::sessionBus().asyncCall(GnomeShellExtension::call(QStringLiteral("UngrabAccelerator"), {it->action}),
                                                kCallTimeoutMs);
    m_registrations.erase(it);
}

// A number that matches no entry, such as a press sent just before its release, is dropped. The
// loop ends right after the signal, so a receiver may change m_registrations.
void GnomeShellGlobalKeyService::onActivated(uint action, uint)
{
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it->action == action) {
            Q_EMIT pressed(it.key());
            return;
        }
    }
}

void GnomeShellGlobalKeyService::shellOwnerChanged(const QString &newOwner)
{
    // A restarted shell (or extension) holds none of our grabs: take them again.
    qCInfo(lcGnomeKeys) << "GNOME Shell extension changed on the bus:" << (newOwner.isEmpty() ? QStringLiteral("gone") : newOwner);
    // Old numbers mean nothing to a new shell, and it may give the same ones to other grabs.
    // Cleared, they cannot match a press or be sent in an ungrab.
    for (Registration &r : m_registrations)
        r.action = 0;
    // The entries stay, with action 0, and are grabbed again when the name has a new owner.
    if (newOwner.isEmpty())
        return;
    QList<std::pair<quint32, QString>> lost;
    // Each grab() blocks for its answer and writes the new action into the stored entry. Failures
    // are removed after the loop, which needs the hash unchanged.
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        const Result result = grab(*it);
        if (result.status != Status::Registered)
            lost.append({it.key(), result.reason});
    }
    for (const auto &[id, reason] : std::as_const(lost)) {
        m_registrations.remove(id);
        Q_EMIT registrationFailed(id, reason);
    }
}
