#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

/// The [Desktop Entry] group of a freedesktop desktop entry file, parsed once.
class DesktopEntry
{
public:
    /// Reads the file; nothing when it cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> load(const QString &path);
    /// Parses file contents; `path` is remembered for `%k` and the file ID.
    static std::optional<DesktopEntry> parse(const QByteArray &contents, const QString &path = {});

    QString path() const { return m_path; }

    /// The raw value of a key, escapes undone for string keys by `string()`.
    bool contains(const QString &key) const { return m_values.contains(key); }
    QString rawValue(const QString &key) const { return m_values.value(key); }
    /// A string value with \s \n \t \r \\ undone.
    QString string(const QString &key) const;
    /// A localestring value for the current messages locale, falling back to the plain key.
    QString localeString(const QString &key) const;
    /// A localestring value for an explicit locale ("de_AT@euro").
    QString localeString(const QString &key, const QString &locale) const;
    bool boolean(const QString &key, bool fallback = false) const;
    /// A string list (';' separated, "\;" escaped).
    QStringList stringList(const QString &key) const;

    QString type() const { return string(QStringLiteral("Type")); }
    bool isApplication() const { return type() == QLatin1String("Application"); }
    bool isHidden() const { return boolean(QStringLiteral("Hidden")); }
    /// False when TryExec names a program that is missing or not executable: the app is not
    /// installed then, and its entry is neither offered nor run. True without TryExec.
    bool isInstalled() const;

    /// Whether `program` is an executable regular file: an absolute path as it is, a bare name
    /// in one of the folders of `searchPath` (or of PATH). A relative path with a slash is not.
    static bool programExists(const QString &program, const QStringList &searchPath);
    static bool programExists(const QString &program);

    /// The desktop file ID of an entry at `path`: its path below the `applications/` folder
    /// of one of `dataDirs`, "/" turned into "-", without ".desktop". An entry outside every
    /// such folder: its file name without ".desktop".
    static QString fileId(const QString &path, const QStringList &dataDirs);
    /// The data folders whose `applications/` folders hold desktop entries, highest precedence
    /// first: $XDG_DATA_HOME, $XDG_DATA_DIRS, then Flatpak's export folders and snap's folder
    /// when they are not listed already.
    static QStringList dataDirs();

    /// The messages locale of this process ("de_AT.UTF-8@euro" reads as de_AT@euro).
    static QString messagesLocale();

private:
    QString m_path;
    QHash<QString, QString> m_values;
};
