#pragma once

#include "model/AppGroup.h"
#include "model/HotkeyTarget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class DesktopShortcutService;
class GroupStore;
class HotkeyManager;
class QFileSystemWatcher;
class QTimer;

/// A two-way accessor of one group, by id: reads the store's group while it exists, else the
/// copy taken when the accessor was made; writes go to the store while the group exists.
class GroupBinding
{
public:
    GroupBinding(GroupStore *store, const AppGroup &snapshot);
    AppGroup get() const;
    void set(const AppGroup &group) const;
    QUuid id() const { return m_snapshot.id; }

private:
    QPointer<GroupStore> m_store;
    AppGroup m_snapshot;
};

/// The one owner of the user's groups: loads and saves the groups file, keeps the shortcuts
/// registered, and turns a pressed shortcut into an action on its group.
class GroupStore : public QObject
{
    Q_OBJECT
public:
    using ActionHandler = std::function<void(GroupHotkeyAction, const AppGroup &)>;

    /// Loads `filePath` (the user's groups file by default), runs the one-time migrations and
    /// registers every shortcut with `hotkeys`.
    explicit GroupStore(const QString &filePath = {}, HotkeyManager *hotkeys = nullptr, QObject *parent = nullptr);

    const QList<AppGroup> &groups() const { return m_groups; }
    /// Every assignment is saved at once; shortcuts are registered again when a shortcut or
    /// the order of group ids changed.
    void setGroups(const QList<AppGroup> &groups);

    std::optional<QUuid> editorSelection() const { return m_editorSelection; }
    void setEditorSelection(std::optional<QUuid> id);
    std::optional<QUuid> expandedGroupID() const { return m_expandedGroupID; }
    void setExpandedGroupID(std::optional<QUuid> id);

    const QSet<HotkeyTarget> &failedHotkeys() const { return m_failedHotkeys; }
    QString failureReason(const HotkeyTarget &target) const;
    /// Shortcuts the desktop has not answered yet (its dialog asks the user): neither
    /// registered nor failed. failedHotkeysChanged() also tells when this changes.
    bool isWaiting(const HotkeyTarget &target) const;
    /// What the panel, the editor and the command line say of a waiting shortcut.
    static QString waitingText() { return QStringLiteral("waiting for your approval in the desktop's dialog"); }

    /// While true, changes are saved but nothing is registered (the recorder sets it).
    bool hotkeysSuspended() const { return m_hotkeysSuspended; }
    void setHotkeysSuspended(bool suspended) { m_hotkeysSuspended = suspended; }

    /// Adds a group with default shortcuts. With a desktop to ask (setDesktopShortcuts), the
    /// first set that no group uses and the desktop leaves free for open, hide and quit
    /// together, trying digits 1 to 9 in each of: Super+N to open, Alt+Super+N to hide,
    /// Shift+Super+N to quit (Ctrl+Alt+Super+N for 3, 4 and 5); Ctrl+Super+N,
    /// Ctrl+Alt+Super+N, Ctrl+Shift+Super+N; Alt+Super+N, Ctrl+Alt+Super+N,
    /// Shift+Alt+Super+N. Otherwise, or when none is free, the first digit whose open
    /// shortcut no group uses, with the first set's modifiers (and the extra ones).
    AppGroup addGroup();
    /// Modifiers added to every default shortcut of a new group when the desktop cannot be
    /// asked, for a desktop that holds Super+N itself (GNOME's dash): with Ctrl, Ctrl+Super+N
    /// opens, Ctrl+Alt+Super+N hides and Ctrl+Shift+Super+N quits.
    void setDefaultExtraModifiers(quint32 modifiers) { m_defaultExtra = modifiers; }
    /// The desktop asked which combinations it holds before defaults are chosen; not owned.
    void setDesktopShortcuts(DesktopShortcutService *service) { m_desktopShortcuts = service; }
    /// Gives `action` of group `id` the first default-set combination for that action that
    /// no group uses and the desktop leaves free: the editor's "use a free one" for a
    /// shortcut that fails. Answers the new shortcut, or nothing when none is free.
    std::optional<Hotkey> useFreeHotkey(const QUuid &id, GroupHotkeyAction action);
    void removeGroup(const QUuid &id);
    std::optional<GroupBinding> binding(const QUuid &id);
    void applyHotkeys();

    /// Receives the actions of pressed shortcuts. Without one, presses are only logged.
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }

    QString filePath() const { return m_filePath; }
    /// The error of the last failed save, empty after a good one.
    QString lastSaveError() const { return m_lastSaveError; }
    /// What the panel and the editor tell the user while changes are not on disk; empty
    /// while everything is saved.
    QString saveNotice() const;
    /// The last try before Ostrel ends: saves what is not saved yet, and when that fails
    /// writes the groups to a rescue file (see AppPaths::rescueDirs). Answers the rescue
    /// file's path, or nothing when there was nothing to rescue or nowhere to write it.
    /// Runs by itself when the application is about to quit.
    std::optional<QString> saveAtQuit();

Q_SIGNALS:
    void groupsChanged();
    void editorSelectionChanged();
    void expandedGroupIDChanged();
    void failedHotkeysChanged();
    /// A save failed where the last one worked, or worked after failing (see saveNotice()).
    void saveStateChanged();
    /// A shortcut fired for a group that exists (the hub and tests listen).
    void hotkeyFired(const HotkeyTarget &target);

private:
    void load();
    void save();
    bool writeFile(QString *error, bool *overtaken);
    void mergeOutsideChange();
    void assign(const QList<AppGroup> &groups, bool persist);
    void publish(const QList<AppGroup> &old);
    void scheduleRetry();
    void watchFile();
    void checkOutsideChange();
    void removeLeftoverTempFiles();
    bool setAsideUnreadableFile();
    void fire(const HotkeyTarget &target);
    void addHideQuitDefaultsOnce();
    void addQuitFallbackOnce();
    bool saveMigrated(const QList<AppGroup> &groups);
    QSet<Hotkey> usedHotkeys() const;
    bool isFree(const QList<Hotkey> &hotkeys, const QSet<Hotkey> &used, bool *asked) const;

    QList<AppGroup> m_groups;
    std::optional<QUuid> m_editorSelection;
    std::optional<QUuid> m_expandedGroupID;
    QSet<HotkeyTarget> m_failedHotkeys;
    bool m_hotkeysSuspended = false;
    quint32 m_defaultExtra = 0;
    DesktopShortcutService *m_desktopShortcuts = nullptr;
    QString m_filePath;
    HotkeyManager *m_hotkeys;
    ActionHandler m_actionHandler;
    bool m_constructing = false;
    bool m_keepUnreadableFile = false; // set aside before the first save replaces it
    QString m_lastSaveError;
    int m_retryDelayMs = 0;
    QTimer *m_retryTimer = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_outsideTimer = nullptr;
    QByteArray m_savedIdentity; // the file as this store last wrote or read it
    QList<AppGroup> m_base;     // the groups that file holds: what both sides' changes start from
    bool m_assigning = false;   // assign() tells of the change once the save is done
};
