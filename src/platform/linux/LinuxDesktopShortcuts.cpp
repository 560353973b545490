/*
 * Tells which of the given hotkeys the desktop session already holds. held() picks one source on
 * its first call and keeps it: registering each candidate for a moment, asking KDE's kglobalaccel
 * over D-Bus, or reading the bindings of Sway or GNOME. The last two turn a configuration into a
 * set of combinations, modifier bits plus a lower-case key name, look the candidates up there and
 * cache the set for a short time. Requests to D-Bus, Sway and gsettings block the caller, each
 * with its own timeout. From held() and its sources, no value means that the desktop could not be
 * asked; an empty set means that nothing was found held.
 */
#include "platform/linux/LinuxDesktopShortcuts.h"

#include "platform/GlobalKeyService.h"
#include "platform/gnome/GnomeShellExtension.h"
#include "platform/gnome/GnomeShellGlobalKeyService.h"
#include "platform/portal/PortalGlobalKeyService.h"
#include "platform/wlr/SwayIpc.h"
#include "platform/x11/X11GlobalKeyService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wordexp.h>

// Only warnings show by default; the info and debug lines below need a logging rule that enables
// the category.
Q_LOGGING_CATEGORY(lcDesktopKeys, "ostrel.desktopkeys", QtWarningMsg)

namespace {

// Limits one request or one process, not a whole call of held(), which may make many.
constexpr int kTimeoutMs = 1000;
constexpr qint64 kCacheMs = 2000;
// Far above the ids HotkeyManager gives (1, 2, … per pass).
constexpr quint32 kFirstTrialId = 0xFFFFFF00u;

// Serves both notations, GNOME's <Super> and <Primary> and Sway's Mod4 and Ctrl, in upper or lower
// case, so that a combination compares equal however it was spelled. An unknown name such as Mod3
// gives no value and the callers drop the whole binding: leaving out just the modifier would mark
// a different combination as held.
std::optional<quint32> modifierBit(QString name)
{
    name = name.toLower();
    if (name == QLatin1String("super") || name == QLatin1String("mod4"))
        return Hotkey::Command;
    if (name == QLatin1String("control") || name == QLatin1String("ctrl") || name == QLatin1String("ctl")
        || name == QLatin1String("primary"))
        return Hotkey::Control;
    if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
        return Hotkey::Option;
    if (name == QLatin1String("shift"))
        return Hotkey::Shift;
    return std::nullopt;
}

// One request to Sway over $SWAYSOCK, answered within the timeout, or nothing.
std::optional<QByteArray> swayRequest(quint32 type)
{
    QString reason;
    const int fd = SwayIpc::connectTo(qgetenv("SWAYSOCK"), &reason);
    if (fd < 0)
        return std::nullopt;
    // Set up once the descriptor is known to be valid; it closes the socket whether or not the
    // request is answered.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    return SwayIpc::request(fd, type, {}, kTimeoutMs);
}

} // namespace

// Leaves the source open, so that no D-Bus question is asked before the first held().
std::unique_ptr<LinuxDesktopShortcuts> LinuxDesktopShortcuts::create(GlobalKeyService *keys)
{
    return std::make_unique<LinuxDesktopShortcuts>(std::nullopt, keys);
}

// The first match wins, so the order matters: with X11GlobalKeyService the answer comes by trial
// even when kglobalaccel is registered too. A null key service fails the first test, as
// qobject_cast gives null for it, and the session itself decides.
LinuxDesktopShortcuts::Source LinuxDesktopShortcuts::sourceFor(GlobalKeyService *keys)
{
    Source source = Source::none;
    if (qobject_cast<X11GlobalKeyService *>(keys) || qobject_cast<GnomeShellGlobalKeyService *>(keys))
        source = Source::trial;
    else if (QDBusConnection::sessionBus().isConnected()
             && QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel")))
        source = Source::kglobalaccel;
    else if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        source = Source::swayConfig;
    else if (GnomeShellExtension::isGnomeSession())
        source = Source::gsettings;
    qCInfo(lcDesktopKeys) << "the desktop's own shortcuts are read by" << int(source);
    return source;
}

LinuxDesktopShortcuts::LinuxDesktopShortcuts(std::optional<Source> source, GlobalKeyService *keys)
    : m_source(source), m_keys(keys)
{
}

std::optional<QSet<Hotkey>> LinuxDesktopShortcuts::held(const QList<Hotkey> &candidates)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<QSet<Hotkey>> out;
    if (!m_source)
        m_source = sourceFor(m_keys);
    switch (*m_source) {
    case Source::none:
        return std::nullopt;
    case Source::trial:
        out = trial(candidates);
        break;
    case Source::kglobalaccel:
        out = kglobalaccel(candidates);
        break;
    case Source::swayConfig:
    case Source::gsettings: {
        // One new group asks for set after set: the configuration is read once for all.
        if (!m_bound || !m_readAt.isValid() || m_readAt.hasExpired(kCacheMs)) {
            // A failed read leaves m_bound without a value, so the next call tries again at once.
            // A successful one is reused for 2000 ms, counted from the end of the read; a binding
            // changed meanwhile shows up after that.
            m_bound = *m_source == Source::swayConfig ? swayConfig() : gsettings();
            m_readAt.start();
        }
        const std::optional<QSet<Combo>> &bound = m_bound;
        if (!bound)
            return std::nullopt;
        // For a key other than an ASCII letter or digit keyName() is empty. The parsers let no
        // empty key into the set, so such a candidate is not reported by these two sources.
        out = QSet<Hotkey>();
        for (const Hotkey &h : candidates)
            if (bound->contains({h.modifiers, keyName(h)}))
                out->insert(h);
        break;
    }
    }
    qCDebug(lcDesktopKeys) << candidates.size() << "candidates asked in" << timer.elapsed() << "ms";
    return out;
}

// Registers each candidate for real and takes a refusal to mean that something else holds it. The
// ids count up from 0xFFFFFF00, which gives one call room for 256 candidates.
std::optional<QSet<Hotkey>> LinuxDesktopShortcuts::trial(const QList<Hotkey> &candidates)
{
    if (!m_keys || !m_keys->isAvailable())
        return std::nullopt;
    QSet<Hotkey> held;
    quint32 id = kFirstTrialId;
    for (const Hotkey &h : candidates) {
        const GlobalKeyService::Result r = m_keys->registerKey(id, h.keyCode, h.modifiers);
        // Released before the result is looked at, so that the early return below leaves no trial
        // registration behind.
        m_keys->unregisterKey(id);
        // A pending answer arrives too late for this call, so the whole result is unknown,
        // including the candidates already tried.
        if (r.status == GlobalKeyService::Status::Pending)
            return std::nullopt;
        if (r.status == GlobalKeyService::Status::Failed) {
            qCDebug(lcDesktopKeys).noquote() << h.spelledOut() << "is held:" << r.reason;
            held.insert(h);
        }
        ++id;
    }
    return held;
}

std::optional<QSet<Hotkey>> LinuxDesktopShortcuts::kglobalaccel(const QList<Hotkey> &candidates)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QSet<Hotkey> held;
    for (const Hotkey &h : candidates) {
        const int key = PortalGlobalKeyService::qtKeyCode(h.keyCode, h.modifiers);
        // A hotkey without a Qt key code cannot be asked about; it is passed over and stays out of
        // the result.
        if (!key)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                                           QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("action"));
        call.setArguments({key});
        const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
        // One failed call ends the whole query: a silent service costs one timeout instead of one
        // per candidate, and a half-finished set is not passed off as a full one.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        // [component, action, …]; Ostrel's own portal shortcuts are named "ostrel-…".
        const QStringList holder = reply.arguments().value(0).toStringList();
        // An empty list or an empty action counts as free. Ostrel's own shortcuts are left out, or
        // it would find its own hotkeys taken.
        if (holder.size() >= 2 && !holder.at(1).isEmpty() && !holder.at(1).startsWith(QLatin1String("ostrel-"))) {
            qCDebug(lcDesktopKeys).noquote() << h.spelledOut() << "is held by" << holder;
            held.insert(h);
        }
    }
    return held;
}

std::optional<QSet<LinuxDesktopShortcuts::Combo>> LinuxDesktopShortcuts::swayConfig()
{
    // The running Sway supplies the text of its config; the files which that text includes are
    // read from disk during parsing.
    const std::optional<QByteArray> reply = swayRequest(SwayIpc::GetConfig);
    if (!reply)
        return std::nullopt;
    return swayBindings(QJsonDocument::fromJson(*reply).object().value(QStringLiteral("config")).toString());
}

std::optional<QSet<LinuxDesktopShortcuts::Combo>> LinuxDesktopShortcuts::gsettings()
{
    // One process per schema, all at once: each costs 40-80 ms, nearly all of it start-up.
    const auto run = [](const QStringList &arguments) {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral("gsettings"), arguments, QIODevice::ReadOnly);
        return p;
    };
    // Waits for one process and deletes it whatever the outcome. A timeout, a crash, a non-zero
    // exit code and a program that did not start all count as failure, and the output is then left
    // untouched. The kill comes first so that no QProcess is destroyed while its program still
    // runs.
    const auto finish = [](QProcess *p, QString *output) {
        const bool ok = p->waitForFinished(kTimeoutMs) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        if (ok)
            *output = QString::fromUtf8(p->readAllStandardOutput());
        else
            p->kill(), p->waitForFinished(kTimeoutMs);
        delete p;
        return ok;
    };
    // All processes start before the first is waited for, so their start-up times overlap. The
    // list keeps the order of gnomeSchemas(), which lets index i find the schema's name again
    // below.
    QList<QProcess *> processes;
    for (const QString &schema : gnomeSchemas())
        processes << run({QStringLiteral("list-recursively"), schema});
    QSet<Combo> bound;
    QString mediaKeys;
    bool any = false;
    for (qsizetype i = 0; i < processes.size(); ++i) {
        QString output;
        if (!finish(processes.at(i), &output))
            continue; // a schema this GNOME lacks (mutter's wayland one on X11-only builds)
        any = true;
        bound += gsettingsBindings(output);
        if (gnomeSchemas().at(i).endsWith(QLatin1String("media-keys")))
            mediaKeys = output;
    }
    // The answer is unknown only when no schema at all could be read.
    if (!any)
        return std::nullopt;
    // Custom shortcuts need a second round, because their paths are known only from the media-keys
    // output. They share one schema, each at its own path, which gsettings takes as schema:path.
    // One that cannot be read is skipped.
    QList<QProcess *> custom;
    for (const QString &path : customKeybindingPaths(mediaKeys))
        custom << run({QStringLiteral("get"), QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:") + path,
                       QStringLiteral("binding")});
    for (QProcess *p : custom) {
        QString output;
        if (finish(p, &output))
            bound += gsettingsBindings(output);
    }
    return bound;
}

const QStringList &LinuxDesktopShortcuts::gnomeSchemas()
{
    static const QStringList schemas{
        QStringLiteral("org.gnome.shell.keybindings"),       QStringLiteral("org.gnome.desktop.wm.keybindings"),
        QStringLiteral("org.gnome.mutter.keybindings"),      QStringLiteral("org.gnome.mutter.wayland.keybindings"),
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
    };
    return schemas;
}

// Gives the form the parsers store: "A" becomes "a", while "F5" or an accented letter gives an
// empty name.
QString LinuxDesktopShortcuts::keyName(const Hotkey &hotkey)
{
    if (hotkey.key.size() != 1 || !hotkey.key.at(0).isLetterOrNumber() || hotkey.key.at(0).unicode() > 0x7f)
        return {};
    return hotkey.key.toLower();
}

// Strips one leading <…> per round and collects its bit: "<Super><Shift>S" loses "<Super>", then
// "<Shift>", and ends as Command with Shift and the key "s". An unknown modifier, or modifiers
// without a key, give no value.
std::optional<LinuxDesktopShortcuts::Combo> LinuxDesktopShortcuts::gnomeAccelerator(const QString &accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("^<([A-Za-z0-9]+)>"));
    quint32 modifiers = 0;
    QString rest = accelerator.trimmed();
    for (QRegularExpressionMatch m = modifier.match(rest); m.hasMatch(); m = modifier.match(rest)) {
        const std::optional<quint32> bit = modifierBit(m.captured(1));
        if (!bit)
            return std::nullopt;
        modifiers |= *bit;
        rest = rest.mid(m.capturedLength());
    }
    // A path in a list of paths (media-keys' custom-keybindings) is no accelerator.
    if (rest.isEmpty() || rest.contains(u'/'))
        return std::nullopt;
    return Combo{modifiers, rest.toLower()};
}

// Takes every quoted string as a possible accelerator without looking at the setting's name, so it
// reads both the lists of list-recursively, such as ['<Alt>F4'], and the single value that get
// prints.
QSet<LinuxDesktopShortcuts::Combo> LinuxDesktopShortcuts::gsettingsBindings(const QString &output)
{
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QSet<Combo> out;
    for (QRegularExpressionMatchIterator it = quoted.globalMatch(output); it.hasNext();)
        if (const std::optional<Combo> c = gnomeAccelerator(it.next().captured(1)))
            out.insert(*c);
    return out;
}

// Finds the one line for custom-keybindings in the media-keys listing and returns its quoted
// strings that start with a slash. Empty output, as after a failed read of that schema, gives no
// paths.
QStringList LinuxDesktopShortcuts::customKeybindingPaths(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("^\\S+ custom-keybindings (.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression quoted(QStringLiteral("'(/[^']*)'"));
    QStringList paths;
    const QRegularExpressionMatch m = line.match(output);
    if (!m.hasMatch())
        return paths;
    for (QRegularExpressionMatchIterator it = quoted.globalMatch(m.captured(1)); it.hasNext();)
        paths << it.next().captured(1);
    return paths;
}

namespace {

// Sway's config as Sway reads it: `set` variables, `include` files (globs and ~ as Sway
// expands them), bindings of the default mode only.
struct SwayConfigReader
{
    using Combo = LinuxDesktopShortcuts::Combo;
    // The main config is depth 0, so a file eight includes down is still read, but not what it
    // includes.
    static constexpr int kMaxDepth = 8;

    // Names keep their leading $. All files of one read share the table and are parsed in place,
    // so a `set` in an included file holds for the lines after the include.
    QHash<QString, QString> variables;
    // Each combination with the trimmed config line that first bound it.
    QHash<Combo, QString> out;
    QSet<QString> read; ///< files already read: an include loop ends
    QString configDir; ///< of the file being read: its relative includes start there

    // Knows only the variables set so far, so the lines must be parsed in the config's order.
    QString substitute(QString text) const
    {
        // The longest names first, so that $mod does not eat into $mod_alt.
        QStringList names = variables.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &name : std::as_const(names))
            text.replace(name, variables.value(name));
        return text;
    }

    // With $mod set to Mod4, "$mod+Shift+Q" splits into Mod4, Shift and Q and is stored as Command
    // with Shift and the key "q". Every part before the last must be a known modifier, or the
    // binding is dropped.
    void addCombo(const QString &combo, bool byCode, const QString &line)
    {
        const QStringList parts = substitute(combo).split(u'+');
        quint32 modifiers = 0;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const std::optional<quint32> bit = modifierBit(parts.at(i));
            if (!bit)
                return;
            modifiers |= *bit;
        }
        // Catches a line without a combination, for which firstCombo gives an empty string.
        // Lookups in held() rely on no empty key being stored.
        if (parts.last().isEmpty())
            return;
        // The prefix keeps key codes apart from key names: without it `bindcode Mod4+9` would pass
        // for the key 9.
        const QString key = byCode ? QLatin1String("code:") + parts.last() : parts.last().toLower();
        if (!out.contains({modifiers, key}))
            out.insert({modifiers, key}, line);
    }

    void include(const QString &pattern, int depth)
    {
        if (depth >= kMaxDepth)
            return;
        // Sway expands the path as a shell word would, without running commands.
        QString word = substitute(pattern).trimmed();
        // A relative path is the including file's folder's, which no shell would know.
        if (!word.startsWith(u'/') && !word.startsWith(u'~') && !word.startsWith(u'$'))
            word = u'\'' + QString(configDir).replace(u'\'', QLatin1String("'\\''")) + QLatin1String("'/") + word;
        wordexp_t words;
        const QByteArray encoded = QFile::encodeName(word);
        if (::wordexp(encoded.constData(), &words, WRDE_NOCMD) != 0)
            return;
        QStringList paths;
        for (size_t i = 0; i < words.we_wordc; ++i)
            paths << QFile::decodeName(words.we_wordv[i]);
        ::wordfree(&words);
        for (QString path : std::as_const(paths)) {
            // The canonical path makes a symlink and its target one entry in `read`. It is empty
            // for a path that does not exist, such as a glob that matched nothing, which wordexp
            // hands back as it stands.
            path = QFileInfo(path).canonicalFilePath();
            if (path.isEmpty() || read.contains(path))
                continue;
            read.insert(path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Put back after the nested parse, so that the including file's next relative include
            // starts from its own folder again.
            const QString including = std::exchange(configDir, QFileInfo(path).absolutePath());
            parse(QString::fromUtf8(file.readAll()), depth + 1);
            configDir = including;
        }
    }

    // Goes line by line with two states, inside another mode's block and inside a `bindsym {`
    // block. Both are tested before any command is, since their lines must not be read as
    // top-level ones.
    void parse(const QString &config, int depth)
    {
        int otherModeDepth = 0;  // braces inside a `mode "…" {` block
        bool inBindBlock = false; // inside `bindsym {`
        bool blockByCode = false;
        // The combination of a binding line: the first word that is not a --flag.
        const auto firstCombo = [](const QStringList &words) -> QString {
            for (const QString &w : words)
                if (!w.startsWith(QLatin1String("--")))
                    return w;
            return {};
        };
        for (const QString &raw : config.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            static const QRegularExpression space(QStringLiteral("\\s+"));
            const QStringList words = line.split(space, Qt::SkipEmptyParts);
            if (otherModeDepth > 0) {
                // Counting both braces lets a nested block open and close without ending the mode:
                // its inner { makes the count 2, its } brings it back to 1.
                otherModeDepth += int(line.count(u'{')) - int(line.count(u'}'));
                continue;
            }
            if (inBindBlock) {
                if (line.startsWith(u'}'))
                    inBindBlock = false;
                else
                    addCombo(firstCombo(words), blockByCode, line);
                // Lines in the block carry no command word, so the search for the combination
                // starts at their first word.
                continue;
            }
            const QString &command = words.first();
            if (command == QLatin1String("set") && words.size() >= 3 && words.at(1).startsWith(u'$')) {
                variables.insert(words.at(1), words.mid(2).join(u' '));
                continue;
            }
            if (command == QLatin1String("mode") && line.endsWith(u'{')) {
                // Starts at 1 for the brace that ends this very line, which the count above does
                // not see.
                otherModeDepth = 1;
                continue;
            }
            if (command == QLatin1String("include") && words.size() >= 2) {
                // Takes the rest of the line as written, so that spaces inside a path survive;
                // joining the words would shrink them.
                include(line.section(space, 1), depth);
                continue;
            }
            if (command == QLatin1String("bindsym") || command == QLatin1String("bindcode")) {
                const bool byCode = command == QLatin1String("bindcode");
                if (words.last() == QLatin1String("{")) {
                    inBindBlock = true;
                    blockByCode = byCode;
                } else {
                    addCombo(firstCombo(words.mid(1)), byCode, line);
                }
            }
        }
    }
};

} // namespace

// The text comes without its location, so relative includes start in Sway's user folder unless the
// caller names another.
QHash<LinuxDesktopShortcuts::Combo, QString> LinuxDesktopShortcuts::swayBindingLines(const QString &config, const QString &configDir)
{
    SwayConfigReader reader;
    reader.configDir = configDir.isEmpty() ? swayConfigDir() : configDir;
    reader.parse(config, 0);
    return reader.out;
}

QSet<LinuxDesktopShortcuts::Combo> LinuxDesktopShortcuts::swayBindings(const QString &config, const QString &configDir)
{
    const QHash<Combo, QString> lines = swayBindingLines(config, configDir);
    return QSet<Combo>(lines.keyBegin(), lines.keyEnd());
}

QString LinuxDesktopShortcuts::swayConfigDir()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QLatin1String("/.config"));
    return home + QLatin1String("/sway");
}
