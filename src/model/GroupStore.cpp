#include "model/GroupStore.h"

#include "hotkeys/HotkeyManager.h"
#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/GroupsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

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

using Triple = std::tuple<std::optional<Hotkey>, std::optional<Hotkey>, std::optional<Hotkey>>;

QList<Triple> hotkeyTriples(const QList<AppGroup> &groups)
{
    QList<Triple> out;
    out.reserve(groups.size());
    for (const AppGroup &g : groups)
        out.append({g.hotkey, g.hideHotkey, g.quitHotkey});
    return out;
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
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Loading and the migrations each assign the list; registering once at the end gives the
    // same result without grabbing every key up to three times during start-up.
    m_constructing = true;
    load();
    addHideQuitDefaultsOnce();
    addQuitFallbackOnce();
    m_constructing = false;
    applyHotkeys();
}

void GroupStore::load()
{
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(m_filePath);
    QString error;
    std::optional<QList<AppGroup>> groups;
    if (info.isDir())
        error = QStringLiteral("a folder stands where the file should be");
    else if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        groups = GroupsFile::read(&file, &error);
    if (!groups) {
        // Start empty, but never let the first save destroy what the user had.
        m_keepUnreadableFile = true;
        qCWarning(lcStore).noquote() << "cannot read" << m_filePath << "(" + error + "); starting with no groups."
                                     << "The file is kept aside before anything replaces it.";
        return;
    }
    setGroups(*groups);
}

bool GroupStore::setAsideUnreadableFile()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = m_filePath + QLatin1String(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QLatin1String(".unreadable-") + stamp + u'-' + QString::number(n);
    if (!QFileInfo::exists(m_filePath) && !QFileInfo(m_filePath).isSymLink())
        return true;
    if (!QFile::rename(m_filePath, aside) && !QDir().rename(m_filePath, aside)) {
        qCWarning(lcStore).noquote() << "cannot keep the unreadable groups file aside as" << aside
                                     << "; not saving, so that it is not lost";
        return false;
    }
    qCWarning(lcStore).noquote() << "kept the unreadable groups file as" << aside;
    return true;
}

void GroupStore::save()
{
    if (m_keepUnreadableFile) {
        if (!setAsideUnreadableFile()) {
            m_lastSaveError = QStringLiteral("the unreadable groups file could not be kept aside");
            return;
        }
        m_keepUnreadableFile = false;
    }
    QString error;
    const auto produce = [this](const AtomicFile::Sink &sink) { return GroupsFile::encode(m_groups, sink); };
    if (!AtomicFile::write(m_filePath, produce, &error)) {
        m_lastSaveError = error;
        qCWarning(lcStore).noquote() << "cannot save the groups:" << error;
        return;
    }
    m_lastSaveError.clear();
}

void GroupStore::setGroups(const QList<AppGroup> &groups)
{
    const QList<AppGroup> old = std::exchange(m_groups, groups);
    save();
    Q_EMIT groupsChanged();
    if (m_constructing || (hotkeyTriples(old) == hotkeyTriples(m_groups) && groupIDs(old) == groupIDs(m_groups)))
        return;
    applyHotkeys();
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

AppGroup GroupStore::addGroup()
{
    const QSet<Hotkey> used = usedHotkeys();
    int digit = 0;
    for (int n = 1; n <= 9 && !digit; ++n)
        if (!used.contains(Hotkey::digit(n, kOpenMask)))
            digit = n;

    AppGroup group;
    group.name = QStringLiteral("Group ") + QString::number(m_groups.size() + 1);
    if (digit) {
        group.hotkey = Hotkey::digit(digit, kOpenMask);
        if (const Hotkey hide = Hotkey::digit(digit, kHideMask); !used.contains(hide))
            group.hideHotkey = hide;
        if (const Hotkey quit = defaultQuit(digit); !used.contains(quit))
            group.quitHotkey = quit;
    }
    QList<AppGroup> groups = m_groups;
    groups.append(group);
    setGroups(groups);
    return group;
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
