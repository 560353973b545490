#include "model/GroupStore.h"

#include "hotkeys/HotkeyManager.h"
#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/GroupMerge.h"
#include "model/GroupsFile.h"
#include "platform/DesktopShortcutService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "ostrel.store", QtWarningMsg)

namespace {

constexpr quint32 kOpenMask = Hotkey::Command;                                  // ⌘
constexpr quint32 kHideMask = Hotkey::Option | Hotkey::Command;                 // ⌥⌘
constexpr quint32 kQuitMask = Hotkey::Shift | Hotkey::Command;                  // ⇧⌘
constexpr quint32 kQuitFallbackMask = Hotkey::Control | Hotkey::Option | Hotkey::Command; // ⌃⌥⌘

Hotkey defaultQuit(int n)
{
    return Hotkey::digit(n, (n >= 3 && n <= 5) ? kQuitFallbackMask : kQuitMask);
}

// The default sets of a new group, in the order they are tried: per set of modifiers, the
// digits 1 to 9. The first is Ostrel's own; the others avoid what desktops hold (GNOME:
// Super+N for its dash, and from 48 on Ctrl+Super+N for a new window of the dash's app N).
struct DefaultSet
{
    Hotkey open, hide, quit;
};

QList<DefaultSet> defaultSets()
{
    QList<DefaultSet> out;
    for (int n = 1; n <= 9; ++n)
        out.append({Hotkey::digit(n, kOpenMask), Hotkey::digit(n, kHideMask), defaultQuit(n)});
    for (int n = 1; n <= 9; ++n)
        out.append({Hotkey::digit(n, Hotkey::Control | kOpenMask), Hotkey::digit(n, Hotkey::Control | kHideMask),
                    Hotkey::digit(n, Hotkey::Control | kQuitMask)});
    for (int n = 1; n <= 9; ++n)
        out.append({Hotkey::digit(n, Hotkey::Option | Hotkey::Command), Hotkey::digit(n, kQuitFallbackMask),
                    Hotkey::digit(n, Hotkey::Shift | Hotkey::Option | Hotkey::Command)});
    return out;
}

using Triple = std::tuple<std::optional<Hotkey>, std::optional<Hotkey>, std::optional<Hotkey>>;

QList<Triple> hotkeyTriples(const QList<AppGroup> &groups)
{
    QList<Triple> out;
    out.reserve(groups.size());
    for (const AppGroup &g : groups)
        out.append({g.hotkey, g.hideHotkey, g.quitHotkey});
    return out;
}

constexpr int kFirstRetryMs = 1000;
constexpr int kLastRetryMs = 60000;
// Lets a writer that is not atomic finish before the file is read.
constexpr int kOutsideSettleMs = 300;
// Saves that find the file changed again under them before they give up for a while.
constexpr int kOvertakenTries = 5;

QString utcStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

enum class ReadResult { missing, unreadable, read };

// Reads the groups file without ever blocking: a FIFO or a device at the path would hold
// a plain open (or the first read) for ever.
ReadResult readGroups(const QString &path, QList<AppGroup> *groups, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return ReadResult::missing;
    if (info.isDir()) {
        *error = QStringLiteral("a folder stands where the file should be");
        return ReadResult::unreadable;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return ReadResult::unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return ReadResult::unreadable;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return ReadResult::unreadable;
    }
    std::optional<QList<AppGroup>> read = GroupsFile::read(&file, error);
    if (!read)
        return ReadResult::unreadable;
    *groups = std::move(*read);
    return ReadResult::read;
}

// What tells our own file from one written by someone else: which file, how long, when.
QByteArray identityOf(const struct stat &st)
{
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

QByteArray fileIdentity(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? identityOf(st) : QByteArray();
}

// A group block copied by hand keeps its id; two groups with one id make selecting and
// deleting hit the wrong one. Later copies get fresh ids, the same ones each time the same
// file is read, so that a later outside change still names its groups as Ostrel does.
int giveDuplicatesFreshIDs(QList<AppGroup> &groups)
{
    QSet<QUuid> all, seen;
    for (const AppGroup &g : groups)
        all.insert(g.id);
    if (all.size() == groups.size())
        return 0;
    int changed = 0;
    for (AppGroup &g : groups) {
        if (seen.contains(g.id)) {
            QUuid fresh;
            for (int n = 1; fresh.isNull() || all.contains(fresh) || seen.contains(fresh); ++n)
                fresh = QUuid::createUuidV5(g.id, QString::number(n));
            const QUuid old = std::exchange(g.id, fresh);
            qCWarning(lcStore).noquote() << "group" << g.name << "had the id" << old.toString(QUuid::WithoutBraces).toUpper()
                                         << "of an earlier group; it now has"
                                         << g.id.toString(QUuid::WithoutBraces).toUpper();
            ++changed;
        }
        seen.insert(g.id);
    }
    return changed;
}

QList<QUuid> groupIDs(const QList<AppGroup> &groups)
{
    QList<QUuid> out;
    out.reserve(groups.size());
    for (const AppGroup &g : groups)
        out.append(g.id);
    return out;
}

} // namespace

GroupBinding::GroupBinding(GroupStore *store, const AppGroup &snapshot)
    : m_store(store), m_snapshot(snapshot)
{
}

AppGroup GroupBinding::get() const
{
    if (m_store)
        for (const AppGroup &g : m_store->groups())
            if (g.id == m_snapshot.id)
                return g;
    return m_snapshot;
}

void GroupBinding::set(const AppGroup &group) const
{
    if (!m_store)
        return;
    QList<AppGroup> groups = m_store->groups();
    for (AppGroup &g : groups) {
        if (g.id == m_snapshot.id) {
            g = group;
            m_store->setGroups(groups);
            return;
        }
    }
}

GroupStore::GroupStore(const QString &filePath, HotkeyManager *hotkeys, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath.isEmpty() ? AppPaths::groupsFile() : filePath)
    , m_hotkeys(hotkeys ? hotkeys : &HotkeyManager::shared())
{
    connect(m_hotkeys, &HotkeyManager::registrationFailed, this, [this](const HotkeyTarget &target) {
        if (!m_failedHotkeys.contains(target)) {
            m_failedHotkeys.insert(target);
            Q_EMIT failedHotkeysChanged();
        }
    });
    connect(m_hotkeys, &HotkeyManager::waitingChanged, this, &GroupStore::failedHotkeysChanged);
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcStore) << "trying again to save the groups";
        save();
    });
    m_outsideTimer = new QTimer(this);
    m_outsideTimer->setSingleShot(true);
    m_outsideTimer->setInterval(kOutsideSettleMs);
    connect(m_outsideTimer, &QTimer::timeout, this, &GroupStore::checkOutsideChange);
    m_watcher = new QFileSystemWatcher(this);
    const auto changed = [this] {
        watchFile();
        m_outsideTimer->start();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { saveAtQuit(); });
    removeLeftoverTempFiles();
    // Loading and the migrations each assign the list; registering once at the end gives the
    // same result without grabbing every key up to three times during start-up.
    m_constructing = true;
    load();
    addHideQuitDefaultsOnce();
    addQuitFallbackOnce();
    m_constructing = false;
    applyHotkeys();
    watchFile();
}

void GroupStore::load()
{
    QString error;
    QList<AppGroup> groups;
    // Taken before reading: a change that lands while the file is read is then still seen as one.
    const QByteArray identity = fileIdentity(m_filePath);
    const ReadResult result = readGroups(m_filePath, &groups, &error);
    if (result == ReadResult::missing)
        return;
    if (result == ReadResult::unreadable) {
        // Start empty, but never let the first save destroy what the user had.
        m_keepUnreadableFile = true;
        qCWarning(lcStore).noquote() << "cannot read" << m_filePath << "(" + error + "); starting with no groups."
                                     << "The file is kept aside before anything replaces it.";
        return;
    }
    giveDuplicatesFreshIDs(groups);
    m_savedIdentity = identity;
    m_base = groups;
    setGroups(groups);
}

void GroupStore::removeLeftoverTempFiles()
{
    for (const QString &path : AtomicFile::removeLeftovers(m_filePath))
        qCInfo(lcStore).noquote() << "removed" << path << "left by a save that was cut off";
}

bool GroupStore::setAsideUnreadableFile()
{
    // A link at the groups path stays a link: what it points to is kept aside and written
    // anew. A loop of links has no such file; the link itself goes aside then.
    QString file = AtomicFile::resolveLinks(m_filePath);
    if (file.isEmpty())
        file = m_filePath;
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return true;
    const QString stamp = utcStamp();
    QString aside = file + QLatin1String(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = file + QLatin1String(".unreadable-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(file, aside) && !QDir().rename(file, aside)) {
        qCWarning(lcStore).noquote() << "cannot keep the unreadable groups file aside as" << aside
                                     << "; not saving, so that it is not lost";
        return false;
    }
    qCWarning(lcStore).noquote() << "kept the unreadable groups file as" << aside;
    m_savedIdentity.clear(); // nothing stands at the path now
    return true;
}

void GroupStore::mergeOutsideChange()
{
    if (m_keepUnreadableFile)
        return; // whatever stands there goes aside
    const QByteArray identity = fileIdentity(m_filePath);
    if (identity == m_savedIdentity)
        return;
    QList<AppGroup> theirs;
    QString error;
    switch (readGroups(m_filePath, &theirs, &error)) {
    case ReadResult::missing:
        m_savedIdentity = identity; // removed outside: Ostrel's groups are written again
        return;
    case ReadResult::unreadable:
        qCWarning(lcStore).noquote() << m_filePath << "was changed outside Ostrel and cannot be read (" + error + ");"
                                     << "it is kept aside and Ostrel's groups are saved in its place";
        m_keepUnreadableFile = true;
        return;
    case ReadResult::read:
        break;
    }
    giveDuplicatesFreshIDs(theirs);
    const QList<AppGroup> merged = GroupMerge::merge(m_base, m_groups, theirs);
    QStringList lost;
    for (const AppGroup &g : GroupMerge::overruled(m_base, m_groups, theirs))
        lost << (g.name.isEmpty() ? g.id.toString(QUuid::WithoutBraces).toUpper() : g.name);
    qCWarning(lcStore).noquote() << m_filePath << "was changed outside Ostrel since Ostrel last read it;"
                                 << "its changes are taken in before Ostrel's are saved"
                                 << (lost.isEmpty() ? QString()
                                                    : QLatin1String("(the outside change wins for: ") + lost.join(QLatin1String(", ")) + u')');
    m_savedIdentity = identity;
    m_base = std::move(theirs);
    m_groups = merged;
}

bool GroupStore::writeFile(QString *error, bool *overtaken)
{
    QByteArray written;
    // Checked after the new file is on disk and just before it replaces the old one, so that
    // a change made outside while the groups were being written is not overwritten.
    const auto commit = [this, &written](int fd) {
        if (fileIdentity(m_filePath) != m_savedIdentity)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            written = identityOf(st);
        return true;
    };
    const auto produce = [this](const AtomicFile::Sink &sink) { return GroupsFile::encode(m_groups, sink); };
    if (!AtomicFile::write(m_filePath, produce, error, commit, overtaken))
        return false;
    m_savedIdentity = written;
    m_base = m_groups;
    watchFile();
    return true;
}

void GroupStore::save()
{
    const bool wasFailing = !m_lastSaveError.isEmpty();
    const QList<AppGroup> before = m_groups;
    QString error;
    bool saved = false;
    for (int attempt = 0; attempt < kOvertakenTries && !saved; ++attempt) {
        mergeOutsideChange();
        if (m_keepUnreadableFile && !setAsideUnreadableFile()) {
            error = QStringLiteral("the unreadable groups file could not be kept aside");
            break;
        }
        m_keepUnreadableFile = false;
        bool overtaken = false;
        saved = writeFile(&error, &overtaken);
        if (!saved && !overtaken)
            break;
    }
    if (!m_assigning && m_groups != before)
        publish(before);
    if (saved) {
        m_lastSaveError.clear();
        m_retryDelayMs = 0;
        m_retryTimer->stop();
        if (wasFailing) {
            qCWarning(lcStore).noquote() << "the groups are saved again";
            Q_EMIT saveStateChanged();
        }
        return;
    }
    m_lastSaveError = error;
    qCWarning(lcStore).noquote() << "cannot save the groups:" << error;
    scheduleRetry();
    if (!wasFailing)
        Q_EMIT saveStateChanged();
}

void GroupStore::scheduleRetry()
{
    // A disk that comes back is noticed soon; one that stays away costs a try a minute.
    m_retryDelayMs = m_retryDelayMs ? std::min(m_retryDelayMs * 2, kLastRetryMs) : kFirstRetryMs;
    m_retryTimer->start(m_retryDelayMs);
}

QString GroupStore::saveNotice() const
{
    if (m_lastSaveError.isEmpty())
        return {};
    return tr("Cannot save the groups (%1). Your changes are kept and saved as soon as the disk takes them.")
        .arg(m_lastSaveError);
}

std::optional<QString> GroupStore::saveAtQuit()
{
    if (m_lastSaveError.isEmpty())
        return std::nullopt;
    save();
    if (m_lastSaveError.isEmpty())
        return std::nullopt;
    const QByteArray bytes = GroupsFile::encode(m_groups);
    for (const QString &dir : AppPaths::rescueDirs()) {
        QDir().mkpath(dir);
        const QString path = dir + u'/' + QFileInfo(m_filePath).fileName() + QLatin1String(".unsaved-") + utcStamp();
        QString error;
        if (AtomicFile::write(path, bytes, &error)) {
            qCWarning(lcStore).noquote() << "the groups could not be saved to" << m_filePath << "(" + m_lastSaveError + ");"
                                         << "they were written to" << path;
            return path;
        }
        qCWarning(lcStore).noquote() << "cannot write the unsaved groups to" << path << ":" << error;
    }
    qCCritical(lcStore).noquote() << "the last changes to the groups could not be written anywhere";
    return std::nullopt;
}

void GroupStore::watchFile()
{
    // A save renames a new file over the old one, so the folder is watched as well as the
    // file; each link of a chain and the real file's folder too. Paths that vanished (a
    // folder removed and made again) are picked up again at each change and save.
    QStringList paths{m_filePath, QFileInfo(m_filePath).absolutePath()};
    if (const QString target = AtomicFile::resolveLinks(m_filePath); !target.isEmpty() && target != m_filePath)
        paths << target << QFileInfo(target).absolutePath();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
}

void GroupStore::checkOutsideChange()
{
    const QByteArray identity = fileIdentity(m_filePath);
    if (identity == m_savedIdentity)
        return;
    if (!m_lastSaveError.isEmpty()) {
        if (!QFileInfo::exists(m_filePath))
            return;
        // Our own changes are not on disk: they win, and the other file is not lost.
        qCWarning(lcStore).noquote() << m_filePath << "was changed outside Ostrel while Ostrel's changes could not be saved;"
                                     << "it is kept aside before Ostrel's groups replace it";
        m_keepUnreadableFile = true;
        m_savedIdentity = identity;
        return;
    }
    QList<AppGroup> groups;
    QString error;
    switch (readGroups(m_filePath, &groups, &error)) {
    case ReadResult::missing:
        // Taken away from outside: the next change writes it again.
        qCInfo(lcStore).noquote() << m_filePath << "was removed outside Ostrel";
        m_savedIdentity = identity;
        return;
    case ReadResult::unreadable:
        qCWarning(lcStore).noquote() << m_filePath << "was changed outside Ostrel and cannot be read (" + error + ");"
                                     << "it is kept aside and Ostrel's groups are saved in its place";
        m_keepUnreadableFile = true;
        save();
        return;
    case ReadResult::read:
        break;
    }
    m_keepUnreadableFile = false; // whatever was unreadable has been replaced by a good file
    // Fresh ids for copied blocks must reach the file; otherwise it already holds the groups.
    const bool persist = giveDuplicatesFreshIDs(groups) > 0;
    // Everything of Ostrel's is saved, so its groups are the base and the file's win whole.
    const QList<AppGroup> merged = GroupMerge::merge(m_base, m_groups, groups);
    m_savedIdentity = identity;
    m_base = std::move(groups);
    if (merged == m_groups && !persist)
        return;
    qCInfo(lcStore).noquote() << "loading" << m_filePath << "as changed outside Ostrel";
    assign(merged, persist);
}

void GroupStore::assign(const QList<AppGroup> &groups, bool persist)
{
    const QList<AppGroup> old = std::exchange(m_groups, groups);
    if (persist) {
        const QScopedValueRollback assigning(m_assigning, true);
        save();
    }
    publish(old);
}

void GroupStore::publish(const QList<AppGroup> &old)
{
    Q_EMIT groupsChanged();
    if (m_constructing || (hotkeyTriples(old) == hotkeyTriples(m_groups) && groupIDs(old) == groupIDs(m_groups)))
        return;
    applyHotkeys();
}

void GroupStore::setGroups(const QList<AppGroup> &groups)
{
    QList<AppGroup> unique = groups;
    giveDuplicatesFreshIDs(unique);
    assign(unique, true);
}

void GroupStore::setEditorSelection(std::optional<QUuid> id)
{
    if (m_editorSelection == id)
        return;
    m_editorSelection = id;
    Q_EMIT editorSelectionChanged();
}

void GroupStore::setExpandedGroupID(std::optional<QUuid> id)
{
    if (m_expandedGroupID == id)
        return;
    m_expandedGroupID = id;
    Q_EMIT expandedGroupIDChanged();
}

QString GroupStore::failureReason(const HotkeyTarget &target) const
{
    if (!m_failedHotkeys.contains(target))
        return {};
    // The manager knows groups by id only; people know them by name.
    if (const auto holder = m_hotkeys->holder(target)) {
        for (const AppGroup &g : m_groups)
            if (g.id == holder->group)
                return QStringLiteral("used by %1's %2 shortcut")
                    .arg(g.name.isEmpty() ? QStringLiteral("an unnamed group") : g.name,
                         QLatin1String(actionName(holder->action)));
    }
    return m_hotkeys->failureReason(target);
}

bool GroupStore::isWaiting(const HotkeyTarget &target) const
{
    return !m_failedHotkeys.contains(target) && m_hotkeys->waiting().contains(target);
}

void GroupStore::applyHotkeys()
{
    if (m_hotkeysSuspended)
        return;
    QList<HotkeyManager::Entry> entries;
    for (const AppGroup &g : std::as_const(m_groups)) {
        if (g.hotkey)
            entries.append({{g.id, GroupHotkeyAction::open}, *g.hotkey});
        if (g.hideHotkey)
            entries.append({{g.id, GroupHotkeyAction::hide}, *g.hideHotkey});
        if (g.quitHotkey)
            entries.append({{g.id, GroupHotkeyAction::quit}, *g.quitHotkey});
    }
    QPointer<GroupStore> self(this);
    m_failedHotkeys = m_hotkeys->registerHotkeys(entries, [self](const HotkeyTarget &target) {
        if (self)
            self->fire(target);
    });
    Q_EMIT failedHotkeysChanged();
}

void GroupStore::fire(const HotkeyTarget &target)
{
    for (const AppGroup &g : std::as_const(m_groups)) {
        if (g.id != target.group)
            continue;
        qCInfo(lcStore).noquote() << "shortcut fired:" << actionName(target.action) << "group"
                                  << g.id.toString(QUuid::WithoutBraces) << g.name;
        Q_EMIT hotkeyFired(target);
        if (m_actionHandler)
            m_actionHandler(target.action, g);
        return;
    }
}

QSet<Hotkey> GroupStore::usedHotkeys() const
{
    QSet<Hotkey> used;
    for (const AppGroup &g : m_groups)
        for (const auto &h : {g.hotkey, g.hideHotkey, g.quitHotkey})
            if (h)
                used.insert(*h);
    return used;
}

bool GroupStore::isFree(const QList<Hotkey> &hotkeys, const QSet<Hotkey> &used, bool *asked) const
{
    for (const Hotkey &h : hotkeys)
        if (used.contains(h))
            return false;
    *asked = false;
    if (!m_desktopShortcuts)
        return true;
    const std::optional<QSet<Hotkey>> held = m_desktopShortcuts->held(hotkeys);
    if (!held)
        return true;
    *asked = true;
    for (const Hotkey &h : *held)
        qCDebug(lcStore).noquote() << "held by the desktop:" << h.spelledOut();
    return held->isEmpty();
}

AppGroup GroupStore::addGroup()
{
    const QSet<Hotkey> used = usedHotkeys();
    AppGroup group;
    group.name = QStringLiteral("Group ") + QString::number(m_groups.size() + 1);

    bool asked = m_desktopShortcuts != nullptr;
    if (asked) {
        for (const DefaultSet &set : defaultSets()) {
            if (!isFree({set.open, set.hide, set.quit}, used, &asked))
                continue;
            if (!asked)
                break; // the desktop cannot be asked: the fixed choice below
            group.hotkey = set.open;
            group.hideHotkey = set.hide;
            group.quitHotkey = set.quit;
            qCInfo(lcStore).noquote() << "defaults of a new group, free on this desktop:" << set.open.spelledOut()
                                      << set.hide.spelledOut() << set.quit.spelledOut();
            break;
        }
    }
    const quint32 open = kOpenMask | m_defaultExtra;
    int digit = 0;
    for (int n = 1; n <= 9 && !digit && !group.hotkey; ++n)
        if (!used.contains(Hotkey::digit(n, open)))
            digit = n;
    if (digit) {
        group.hotkey = Hotkey::digit(digit, open);
        if (const Hotkey hide = Hotkey::digit(digit, kHideMask | m_defaultExtra); !used.contains(hide))
            group.hideHotkey = hide;
        // The Ctrl+Alt fallback of 3, 4 and 5 would be the hide shortcut once Ctrl is added.
        const Hotkey quit = m_defaultExtra ? Hotkey::digit(digit, kQuitMask | m_defaultExtra) : defaultQuit(digit);
        if (!used.contains(quit))
            group.quitHotkey = quit;
    }
    QList<AppGroup> groups = m_groups;
    groups.append(group);
    setGroups(groups);
    return group;
}

std::optional<Hotkey> GroupStore::useFreeHotkey(const QUuid &id, GroupHotkeyAction action)
{
    const auto it = std::find_if(m_groups.cbegin(), m_groups.cend(), [&](const AppGroup &g) { return g.id == id; });
    if (it == m_groups.cend())
        return std::nullopt;
    const QSet<Hotkey> used = usedHotkeys();
    for (const DefaultSet &set : defaultSets()) {
        const Hotkey candidate = action == GroupHotkeyAction::open   ? set.open
                                 : action == GroupHotkeyAction::hide ? set.hide
                                                                     : set.quit;
        bool asked = false;
        if (!isFree({candidate}, used, &asked))
            continue;
        QList<AppGroup> groups = m_groups;
        AppGroup &g = groups[it - m_groups.cbegin()];
        (action == GroupHotkeyAction::open ? g.hotkey : action == GroupHotkeyAction::hide ? g.hideHotkey : g.quitHotkey) = candidate;
        setGroups(groups);
        return candidate;
    }
    return std::nullopt;
}

void GroupStore::removeGroup(const QUuid &id)
{
    qsizetype i = 0;
    while (i < m_groups.size() && m_groups[i].id != id)
        ++i;
    if (i == m_groups.size())
        return;
    QList<AppGroup> groups = m_groups;
    groups.removeAt(i);
    setGroups(groups);
    if (m_editorSelection == id) {
        if (i < m_groups.size())
            setEditorSelection(m_groups[i].id);
        else if (!m_groups.isEmpty())
            setEditorSelection(m_groups.last().id);
        else
            setEditorSelection(std::nullopt);
    }
}

std::optional<GroupBinding> GroupStore::binding(const QUuid &id)
{
    for (const AppGroup &g : std::as_const(m_groups))
        if (g.id == id)
            return GroupBinding(this, g);
    return std::nullopt;
}

bool GroupStore::saveMigrated(const QList<AppGroup> &groups)
{
    setGroups(groups);
    // A migration counts as done only once its result is on disk: after a failed save
    // (read-only folder, full disk) the next start adds the shortcuts again.
    if (m_lastSaveError.isEmpty())
        return true;
    qCWarning(lcStore).noquote() << "the added shortcuts could not be saved; they are added again at the next start";
    return false;
}

void GroupStore::addHideQuitDefaultsOnce()
{
    const auto settings = AppPaths::openSettings();
    if (settings->value(QStringLiteral("didAddHideQuitDefaults")).toBool())
        return;

    QList<AppGroup> groups = m_groups;
    for (AppGroup &g : groups) {
        if (!g.hotkey || g.hotkey->modifiers != kOpenMask)
            continue;
        const int n = Hotkey::digitOf(g.hotkey->keyCode);
        if (!n)
            continue;
        if (!g.hideHotkey)
            g.hideHotkey = Hotkey::digit(n, kHideMask);
        if (!g.quitHotkey)
            g.quitHotkey = defaultQuit(n);
    }
    if (groups != m_groups && !saveMigrated(groups))
        return;
    settings->setValue(QStringLiteral("didAddHideQuitDefaults"), true);
    settings->sync();
}

void GroupStore::addQuitFallbackOnce()
{
    const auto settings = AppPaths::openSettings();
    if (settings->value(QStringLiteral("didAddQuitFallback345")).toBool())
        return;

    const QSet<Hotkey> used = usedHotkeys();
    QList<AppGroup> groups = m_groups;
    for (AppGroup &g : groups) {
        if (g.quitHotkey || !g.hotkey || g.hotkey->modifiers != kOpenMask)
            continue;
        const int n = Hotkey::digitOf(g.hotkey->keyCode);
        if (n < 3 || n > 5)
            continue;
        const Hotkey candidate = Hotkey::digit(n, kQuitFallbackMask);
        if (!used.contains(candidate))
            g.quitHotkey = candidate;
    }
    if (groups != m_groups && !saveMigrated(groups))
        return;
    settings->setValue(QStringLiteral("didAddQuitFallback345"), true);
    settings->sync();
}
