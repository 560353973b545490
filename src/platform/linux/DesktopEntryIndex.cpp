/*
 * Indexes the application entries of the data folders and answers lookups by ID, window class and
 * program name. A build walks each applications/ tree in precedence order; an entry is claimed by
 * its ID, read, filtered and entered into the maps of one Snapshot. Lookups read only the current
 * snapshot and never touch the disk. A folder change starts a timer, whose timeout builds a fresh
 * snapshot, compares it with the old one, swaps it in whole, renews the watches and emits
 * changed() if an application differs.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include "model/DesktopEntry.h"
#include "platform/linux/ExecCommand.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEntries, "ostrel.entries", QtWarningMsg)

namespace {

// Each further folder change restarts the single-shot timer, so a burst of changes, as when a
// package is installed, costs one rebuild 300 ms after the last of them.
constexpr int kRebuildDelayMs = 300;
constexpr int kMaxDepth = 8; // applications/ trees are shallow; a deeper one is a loop or junk

// An entry kept under its ID. Entries that menus must not show are kept too, so that a window or
// an ID can still be matched to them.
struct Item
{
    DesktopApp app;
    bool listed = false;
    // Empty when the Exec line does not parse or names no program; such an entry is left out of
    // byExecBase.
    QString execBase;
};

/// What one build found; swapped into the index whole.
struct Snapshot
{
    // Keyed by ID in exact case. The other maps hold IDs that are keys here, apart from the ""
    // markers of byLastPart.
    QHash<QString, Item> items;
    QList<DesktopApp> listed;
    QHash<QString, QString> byStartupWMClass;      // StartupWMClass as written → ID
    QHash<QString, QString> byLowerStartupWMClass; // lower-case StartupWMClass → ID
    // Two IDs that differ only in case both stay in items; here the first one scanned wins.
    QHash<QString, QString> byLowerId;
    QHash<QString, QString> byLastPart;       // lower-case last part of a reverse-DNS ID → ID, "" when shared
    // Keeps all IDs of a program rather than the first, so that idForExecutable can tell a single
    // match from an ambiguous one.
    QHash<QString, QStringList> byExecBase;
    // Doubles as the list of folders to watch.
    QStringList folders;                      // applications/ folders and their subfolders
};

/// TryExec lookups, cached for one build so that a few hundred entries cost a few stats.
class ExecutableFinder
{
public:
    ExecutableFinder()
        : m_path(qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    {
    }

    bool found(const QString &program)
    {
        // Failed lookups are cached as well. The finder lives for one build only, so a program
        // installed later is found by the next rebuild.
        if (auto it = m_cache.constFind(program); it != m_cache.constEnd())
            return *it;
        const bool ok = DesktopEntry::programExists(program, m_path);
        m_cache.insert(program, ok);
        return ok;
    }

private:
    QStringList m_path;
    QHash<QString, bool> m_cache;
};

// OnlyShowIn, when given, must name one of the current desktops, and NotShowIn must name none.
// With XDG_CURRENT_DESKTOP=ubuntu:GNOME, OnlyShowIn=GNOME passes and NotShowIn=gnome hides the
// entry. With no desktop known, a non-empty OnlyShowIn hides the entry and NotShowIn has no
// effect.
bool shownIn(const DesktopEntry &entry, const QStringList &desktops)
{
    auto meets = [&desktops](const QStringList &list) {
        return std::any_of(list.cbegin(), list.cend(), [&desktops](const QString &d) {
            return desktops.contains(d, Qt::CaseInsensitive);
        });
    };
    const QStringList only = entry.stringList(QStringLiteral("OnlyShowIn"));
    if (!only.isEmpty() && !meets(only))
        return false;
    return !meets(entry.stringList(QStringLiteral("NotShowIn")));
}

// Copies the keys without judging them: Hidden, TryExec and the desktop lists are for the caller
// to check. The ID is passed in because it depends on the data folder the file was found under.
DesktopApp appFrom(const DesktopEntry &entry, const QString &id)
{
    DesktopApp app;
    app.id = id;
    app.path = entry.path();
    app.name = entry.localeString(QStringLiteral("Name"));
    app.icon = entry.localeString(QStringLiteral("Icon"));
    app.exec = entry.string(QStringLiteral("Exec"));
    app.tryExec = entry.string(QStringLiteral("TryExec"));
    app.workingDirectory = entry.string(QStringLiteral("Path"));
    app.startupWMClass = entry.string(QStringLiteral("StartupWMClass"));
    app.terminal = entry.boolean(QStringLiteral("Terminal"));
    app.dbusActivatable = entry.boolean(QStringLiteral("DBusActivatable"));
    app.noDisplay = entry.boolean(QStringLiteral("NoDisplay"));
    app.startupNotify = entry.boolean(QStringLiteral("StartupNotify"));
    return app;
}

/// The base name of the program an Exec line runs, looking through `env VAR=value …`.
QString execBaseName(const QString &exec)
{
    const std::optional<ExecCommand> command = ExecCommand::parse(exec);
    if (!command)
        return {};
    const QStringList words = command->words();
    qsizetype i = 0;
    // Steps over env's options and assignments to the program. For "env LANG=C -u FOO prog",
    // LANG=C is skipped for its '=', -u takes FOO along with it, and prog ends the loop.
    if (QFileInfo(words.first()).fileName() == QLatin1String("env")) {
        for (i = 1; i < words.size(); ++i) {
            if (words[i] == QLatin1String("-u") || words[i] == QLatin1String("-C"))
                ++i; // options with a value of their own
            else if (!words[i].startsWith(QLatin1Char('-')) && !words[i].contains(QLatin1Char('=')))
                break;
        }
        // Only options and assignments followed env, so there is no program to name.
        if (i >= words.size())
            return {};
    }
    return QFileInfo(words[i]).fileName();
}

/// An entry file read with one open, read and close; nothing for an unreadable or odd file.
std::optional<DesktopEntry> readEntry(const QString &path)
{
    constexpr qsizetype kMaxEntrySize = 1 << 20; // real entries are a few kB
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since it was listed;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray contents(16384, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == contents.size()) {
            // The buffer doubles from 16384 bytes and reaches 1 << 20 after six steps. A file that
            // fills it then is refused, even one of exactly that size, since the end has not been
            // seen yet.
            if (size >= kMaxEntrySize) {
                ::close(fd);
                return std::nullopt;
            }
            contents.resize(size * 2);
        }
        const ssize_t n = ::read(fd, contents.data() + size, size_t(contents.size() - size));
        // A signal interrupted the read before it delivered data; that is no failure of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    // Cuts off the uninitialized rest of the buffer, which the parser must not see.
    contents.truncate(size);
    return DesktopEntry::parse(contents, path);
}

// The state of one walk over all data folders. `claimed` has to last across them: it is what lets
// an earlier folder win over a later one, so one Scan must serve the whole build.
struct Scan
{
    Snapshot &out;
    QSet<QString> claimed;
    ExecutableFinder finder;
    QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);

    // Plain readdir and read: QDir and QFile cost several stats and an access() per file,
    // which is most of the build time on a few hundred entries.
    void folder(const QString &dir, const QString &prefix, int depth)
    {
        // Recorded before the folder is opened, so that it is watched even when it cannot be read
        // now.
        out.folders.append(dir);
        const QByteArray native = QFile::encodeName(dir);
        DIR *handle = ::opendir(native.constData());
        if (!handle)
            return;
        QList<std::pair<QString, bool>> children; // name, is a folder
        while (const dirent *e = ::readdir(handle)) {
            const char *name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            // The type readdir reports saves a stat per file. Only links, and file systems that
            // report no type, need the calls below.
            bool isDir = e->d_type == DT_DIR;
            bool isFile = e->d_type == DT_REG;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                // A symlinked folder could point back up, so only linked files are followed.
                struct stat st;
                const QByteArray full = native + '/' + name;
                isFile = ::stat(full.constData(), &st) == 0 && S_ISREG(st.st_mode);
                // lstat does not follow links, so a link to a folder is neither file nor folder
                // here and gets dropped, also where readdir gave no type.
                isDir = e->d_type == DT_UNKNOWN && ::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir || isFile)
                children.append({QFile::decodeName(name), isDir});
        }
        ::closedir(handle);
        std::sort(children.begin(), children.end()); // a stable order for the first-wins rules
        // The handle is already closed when the recursion starts, so a deep tree holds one folder
        // open at a time. The sort also settles clashes within a tree: for a/b.desktop and
        // a-b.desktop, both with the ID "a-b", the folder "a" sorts first and wins.
        for (const auto &[name, isDir] : std::as_const(children)) {
            if (isDir) {
                // The applications/ folder itself is depth 0, so folders down to depth 8 are read
                // and deeper ones are neither read nor watched.
                if (depth < kMaxDepth)
                    folder(dir + u'/' + name, prefix + name + u'-', depth + 1);
            } else if (name.endsWith(QLatin1String(".desktop"))) {
                // Subfolders become part of the ID, joined with '-': kde4/kate.desktop has the
                // prefix "kde4-" and, without the 8 characters of ".desktop", the ID "kde4-kate".
                file(dir + u'/' + name, prefix + name.chopped(8));
            }
        }
    }

    void file(const QString &path, const QString &id)
    {
        if (claimed.contains(id))
            return; // a folder of higher precedence defined this ID
        claimed.insert(id);
        const std::optional<DesktopEntry> entry = readEntry(path);
        // The first file with an ID owns it even when it is unusable: a Hidden=true entry in
        // the user's folder is how a system entry is deleted.
        if (!entry || entry->isHidden() || !entry->isApplication())
            return;
        DesktopApp app = appFrom(*entry, id);
        // The ID stays claimed here too, so an entry of the same ID in a later folder does not
        // take its place.
        if (!app.tryExec.isEmpty() && !finder.found(app.tryExec)) {
            qCDebug(lcEntries) << "TryExec not found, entry ignored:" << path;
            return;
        }
        Item item;
        item.listed = !app.noDisplay && shownIn(*entry, desktops);
        item.execBase = execBaseName(app.exec);
        // Moved last, because the two lines above still read `app`.
        item.app = std::move(app);
        add(std::move(item));
    }

    void add(Item item)
    {
        const QString &id = item.app.id;
        // Entries come in precedence order: the first (the user's own) keeps a shared class.
        if (const QString &wmClass = item.app.startupWMClass; !wmClass.isEmpty()) {
            if (!out.byStartupWMClass.contains(wmClass))
                out.byStartupWMClass.insert(wmClass, id);
            if (const QString lower = wmClass.toLower(); !out.byLowerStartupWMClass.contains(lower))
                out.byLowerStartupWMClass.insert(lower, id);
        }
        // Unlisted entries are entered in this and the other lookup maps as well; only `listed`
        // leaves them out.
        const QString lower = id.toLower();
        if (!out.byLowerId.contains(lower))
            out.byLowerId.insert(lower, id);
        // "org.gnome.Calculator" gives "calculator". The two tests leave out IDs with no dot, with
        // their only dot in front, or with a dot at the end.
        if (const qsizetype dot = lower.lastIndexOf(QLatin1Char('.')); dot > 0 && dot + 1 < lower.size()) {
            const QString last = lower.sliced(dot + 1);
            // A shared last part keeps its key with an empty value instead of being removed.
            // Otherwise a third entry with the same ending would find the key free and look
            // unique.
            auto it = out.byLastPart.find(last);
            if (it == out.byLastPart.end())
                out.byLastPart.insert(last, id);
            else
                it->clear(); // two apps end alike: neither is meant
        }
        if (!item.execBase.isEmpty())
            out.byExecBase[item.execBase].append(id);
        if (item.listed)
            out.listed.append(item.app);
        out.items.insert(id, std::move(item));
    }
};

Snapshot build(const QStringList &dataDirs)
{
    Snapshot snapshot;
    // The scan writes straight into `snapshot`. PATH and XDG_CURRENT_DESKTOP are read here, once
    // per build.
    Scan scan{snapshot, {}, {}};
    for (const QString &dir : dataDirs) {
        const QString apps = dir + QLatin1String("/applications");
        if (QFileInfo(apps).isDir())
            scan.folder(apps, QString(), 0);
    }
    // One collator for the sort: QString::localeAwareCompare sets one up on every call.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal names are ordered by ID, since std::sort promises no order for equals. Without that,
    // two builds of the same entries could differ in order and count as a change in sameApps.
    std::sort(snapshot.listed.begin(), snapshot.listed.end(), [&collator](const DesktopApp &a, const DesktopApp &b) {
        const int c = collator.compare(a.name, b.name);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return snapshot;
}

bool sameApps(const Snapshot &a, const Snapshot &b)
{
    if (a.items.size() != b.items.size() || a.listed != b.listed)
        return false;
    // With equal sizes, finding every key of `a` in `b` proves the key sets equal, so the reverse
    // need not be tested. The path is compared too: an entry now won by another folder's file
    // counts as a change.
    for (auto it = a.items.cbegin(); it != a.items.cend(); ++it) {
        auto other = b.items.constFind(it.key());
        if (other == b.items.cend() || other->app != it->app || other->listed != it->listed)
            return false;
    }
    return true;
}

} // namespace

struct DesktopEntryIndex::Private
{
    QStringList dataDirs;
    Snapshot snapshot;
    QFileSystemWatcher watcher;
    QTimer rebuildTimer;

    // Brings the watcher in line with the current snapshot, so it must run after each swap. Only
    // the differences are applied, which leaves existing watches undisturbed. A folder that was
    // deleted and made again is added anew, as QFileSystemWatcher drops a folder that disappears.
    void watch()
    {
        QStringList wanted = snapshot.folders;
        // The data folders themselves are watched so that an applications/ folder created later is
        // noticed.
        for (const QString &dir : std::as_const(dataDirs))
            if (QFileInfo(dir).isDir())
                wanted.append(dir);
        const QStringList current = watcher.directories();
        QStringList gone;
        for (const QString &dir : current)
            if (!wanted.contains(dir))
                gone.append(dir);
        // Qt prints a warning when it is handed an empty list, here and for addPaths.
        if (!gone.isEmpty())
            watcher.removePaths(gone);
        QStringList added;
        for (const QString &dir : std::as_const(wanted))
            if (!current.contains(dir))
                added.append(dir);
        if (!added.isEmpty())
            watcher.addPaths(added);
    }
};

DesktopEntryIndex::DesktopEntryIndex(QStringList dataDirs, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->dataDirs = dataDirs.isEmpty() ? DesktopEntry::dataDirs() : std::move(dataDirs);
    // The paths are compared as strings with those the watcher reports and with snapshot.folders.
    // "/usr/share/" must therefore become "/usr/share", or adding "/applications" would give a
    // double slash.
    for (QString &dir : d->dataDirs)
        dir = QDir::cleanPath(dir);
    // The first build runs here, so lookups work as soon as the constructor returns; changed() is
    // not emitted for it.
    d->snapshot = build(d->dataDirs);
    d->watch();

    d->rebuildTimer.setSingleShot(true);
    d->rebuildTimer.setInterval(kRebuildDelayMs);
    connect(&d->rebuildTimer, &QTimer::timeout, this, [this] {
        Snapshot fresh = build(d->dataDirs);
        // Compared before the move below, which overwrites the old snapshot. The swap in turn
        // comes before changed(), so that slots already see the new entries.
        const bool same = sameApps(d->snapshot, fresh);
        d->snapshot = std::move(fresh);
        // Needed even when no application differs: an empty subfolder may have come or gone.
        d->watch();
        qCDebug(lcEntries) << "index rebuilt:" << d->snapshot.items.size() << "applications" << (same ? "(unchanged)" : "");
        if (!same)
            Q_EMIT changed();
    });
    connect(&d->watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
        // A data folder changes for many reasons; only the appearance or loss of its
        // applications/ folder matters here.
        if (d->dataDirs.contains(path)) {
            const bool has = QFileInfo(path + QLatin1String("/applications")).isDir();
            const bool had = d->snapshot.folders.contains(path + QLatin1String("/applications"));
            if (has == had)
                return;
        }
        d->rebuildTimer.start();
    });
}

DesktopEntryIndex::~DesktopEntryIndex()
{
    delete d;
}

// Reads the file afresh and uses no index, so it also works for a file outside the data folders.
// `why` may be null and is left untouched on success.
std::optional<DesktopApp> DesktopEntryIndex::appFromFile(const QString &path, const QStringList &dataDirs, QString *why)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || !entry->isApplication()) {
        if (why)
            *why = QStringLiteral("not an application entry");
        return std::nullopt;
    }
    if (!entry->isInstalled()) {
        if (why)
            *why = QStringLiteral("not installed: TryExec program %1 not found").arg(entry->string(QStringLiteral("TryExec")));
        return std::nullopt;
    }
    return appFrom(*entry, DesktopEntry::fileId(path, dataDirs.isEmpty() ? DesktopEntry::dataDirs() : dataDirs));
}

QStringList DesktopEntryIndex::dataDirs() const
{
    return d->dataDirs;
}

std::optional<DesktopApp> DesktopEntryIndex::byId(const QString &id) const
{
    auto it = d->snapshot.items.constFind(id);
    if (it == d->snapshot.items.cend())
        return std::nullopt;
    return it->app;
}

// The caller gets its own list, which a later rebuild does not alter.
QList<DesktopApp> DesktopEntryIndex::applications() const
{
    return d->snapshot.listed;
}

// Four passes from strict to loose. Each pass tries both names before the next begins, so a strict
// match on the class beats a loose one on the instance. Empty names are skipped throughout.
std::optional<QString> DesktopEntryIndex::idForWMClass(const QString &instance, const QString &wmClass) const
{
    const Snapshot &s = d->snapshot;
    const QString names[] = {instance, wmClass};
    // "xterm -class Foo" keeps the instance "xterm": an entry for class Foo must not lose
    // to one for XTerm that matches only when case is ignored.
    for (const QString &name : names)
        if (!name.isEmpty())
            if (auto it = s.byStartupWMClass.constFind(name); it != s.byStartupWMClass.cend())
                return *it;
    for (const QString &name : names)
        if (!name.isEmpty())
            if (auto it = s.byLowerStartupWMClass.constFind(name.toLower()); it != s.byLowerStartupWMClass.cend())
                return *it;
    // "My Editor" becomes "my-editor", the form in which byLowerId and byLastPart hold their keys.
    QString asIds[2];
    for (int i = 0; i < 2; ++i)
        asIds[i] = names[i].toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const QString &id : asIds)
        if (!id.isEmpty())
            if (auto it = s.byLowerId.constFind(id); it != s.byLowerId.cend())
                return *it;
    // An empty value marks an ending shared by several IDs, which must not count as a match.
    for (const QString &id : asIds)
        if (!id.isEmpty())
            if (auto it = s.byLastPart.constFind(id); it != s.byLastPart.cend() && !it->isEmpty())
                return *it;
    return std::nullopt;
}

std::optional<QString> DesktopEntryIndex::idForStartupWMClass(const QString &name) const
{
    const auto it = d->snapshot.byStartupWMClass.constFind(name);
    if (name.isEmpty() || it == d->snapshot.byStartupWMClass.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> DesktopEntryIndex::idForAppId(const QString &appId) const
{
    // Trimmed first, as a trailing blank would hide the ".desktop" suffix. An ID of nothing but
    // ".desktop" ends up empty and is refused below.
    QString id = appId.trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    if (id.isEmpty())
        return std::nullopt;
    const Snapshot &s = d->snapshot;
    // The exact ID goes first: with both "Foo" and "foo" installed, the lower-case map knows only
    // one of them.
    if (s.items.contains(id))
        return id;
    if (auto it = s.byLowerId.constFind(id.toLower()); it != s.byLowerId.cend())
        return *it;
    return std::nullopt;
}

std::optional<QString> DesktopEntryIndex::idForExecutable(const QString &baseName) const
{
    // An unknown program gives an empty list and is refused like an ambiguous one. Entries with
    // NoDisplay count too, so a hidden second entry for the same program makes it ambiguous.
    const QStringList ids = d->snapshot.byExecBase.value(baseName);
    if (ids.size() != 1)
        return std::nullopt;
    return ids.first();
}
