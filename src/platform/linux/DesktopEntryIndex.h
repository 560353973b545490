#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

/// One installed application, as its desktop entry describes it.
struct DesktopApp
{
    QString id;              ///< desktop file ID ("org.gnome.Calculator", "kde4-kate")
    QString path;            ///< the entry file that won for this ID
    QString name;            ///< localized Name
    QString icon;            ///< Icon: theme name or absolute file
    QString exec;            ///< Exec, string escapes undone, still quoted
    QString tryExec;
    QString workingDirectory; ///< Path
    QString startupWMClass;
    bool terminal = false;
    bool dbusActivatable = false;
    bool noDisplay = false;
    bool startupNotify = false;

    bool operator==(const DesktopApp &) const = default;
};

/// Every application entry on the XDG search path, first ID wins, `Hidden=true` masking the
/// ID below it; built once and rebuilt when an applications/ folder changes.
class DesktopEntryIndex : public QObject
{
    Q_OBJECT
public:
    /// Indexes the `applications/` folders of `dataDirs` (DesktopEntry::dataDirs() when empty),
    /// highest precedence first.
    explicit DesktopEntryIndex(QStringList dataDirs = {}, QObject *parent = nullptr);
    ~DesktopEntryIndex() override;

    /// The application an entry file describes, wherever it lies (its ID from `dataDirs`, or
    /// DesktopEntry::dataDirs() when empty); nothing, with the reason in `why`, when it does
    /// not parse as an entry of Type=Application or its TryExec program is missing (the app
    /// is not installed). Hidden is not looked at: the caller named this file.
    static std::optional<DesktopApp> appFromFile(const QString &path, const QStringList &dataDirs = {}, QString *why = nullptr);

    /// The data folders indexed, highest precedence first.
    QStringList dataDirs() const;

    /// The entry that won this ID; also NoDisplay entries and those meant for other desktops.
    /// Nothing for an ID masked by Hidden=true, an entry whose TryExec is missing, or no entry.
    std::optional<DesktopApp> byId(const QString &id) const;
    /// Every visible application (no NoDisplay, OnlyShowIn/NotShowIn honoured), by name.
    QList<DesktopApp> applications() const;

    /// The installed entry an app id names (a window's _GTK_APPLICATION_ID, a compositor's app
    /// id, a systemd unit's): that ID, with ".desktop" removed, or ignoring case.
    std::optional<QString> idForAppId(const QString &appId) const;
    /// Window identity: StartupWMClass against instance then class in exact case, then the
    /// same ignoring case (the entry of highest precedence wins a shared class), then a
    /// desktop ID equal to the instance or class (case-insensitive, spaces as "-"), then the
    /// last dot-separated part of a reverse-DNS ID — only when no other ID ends alike.
    std::optional<QString> idForWMClass(const QString &instance, const QString &wmClass) const;
    /// The entry whose StartupWMClass is `name`, in exact case (the user's own first).
    std::optional<QString> idForStartupWMClass(const QString &name) const;
    /// The entry whose Exec program has this base name ("firefox-esr"; `env VAR=x prog` counts
    /// as prog), if exactly one.
    std::optional<QString> idForExecutable(const QString &baseName) const;

Q_SIGNALS:
    /// The index was rebuilt after a folder changed, and some application differs.
    void changed();

private:
    struct Private;
    Private *d;
};
