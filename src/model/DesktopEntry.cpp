/*
 * Parses a desktop entry into a hash of raw values and interprets them only when they are asked
 * for. Data runs from load() through parse() into the hash, and the typed getters then read from
 * it. Escapes stay in the stored text because lists must be split before "\;" loses its backslash.
 * The static helpers keep no state: they read the environment and the file system anew at each
 * call, so a changed PATH or a newly installed program is seen without parsing again.
 */
#include "model/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxEntrySize = 1 << 20; // real entries are a few kB; refuse anything odd

// Goes through the value once, taking each backslash together with the character after it, so an
// escaped backslash cannot start another escape: the four characters \\nb give \nb, with no line
// break. A lone backslash at the end is kept.
QString unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default: out.append(c).append(n); break; // left for the Exec and list parsers
        }
    }
    return out;
}

} // namespace

bool DesktopEntry::isInstalled() const
{
    const QString tryExec = string(QStringLiteral("TryExec"));
    return tryExec.isEmpty() || programExists(tryExec);
}

bool DesktopEntry::programExists(const QString &program, const QStringList &searchPath)
{
    // A NUL would end the path early, and the check would be of another file.
    if (program.isEmpty() || program.contains(QChar(0)))
        return false;
    // The regular-file test is needed because access() with X_OK also succeeds for a folder that
    // may be searched. stat() follows symbolic links, so a link to a program counts.
    const auto executable = [](const QString &path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
    };
    if (program.contains(QLatin1Char('/')))
        return QDir::isAbsolutePath(program) && executable(program);
    // An empty folder is skipped, as joining it to the name would look in the root folder.
    return std::any_of(searchPath.cbegin(), searchPath.cend(),
                       [&](const QString &dir) { return !dir.isEmpty() && executable(dir + u'/' + program); });
}

// Empty parts of PATH are dropped here, not read as the current folder. With PATH unset the list
// is empty and no bare name is found.
bool DesktopEntry::programExists(const QString &program)
{
    return programExists(program, qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

std::optional<DesktopEntry> DesktopEntry::load(const QString &path)
{
    QFile file(path);
    // The file type is checked before opening, since opening a FIFO for reading would block until
    // a writer came.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kMaxEntrySize)
        return std::nullopt;
    // Not read(kMaxEntrySize): that allocates the whole megabyte for every small entry.
    return parse(file.read(file.size()), path);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &contents, const QString &path)
{
    DesktopEntry entry;
    entry.m_path = path;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    const QString text = QString::fromUtf8(contents);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any group header after the main group ends the parse, even a second [Desktop Entry],
            // so keys from two groups never mix.
            if (sawMainGroup && inMainGroup)
                break; // later groups (actions) are not needed
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one with an empty key (0).
        if (eq <= 0)
            continue;
        // Only the first "=" separates, so "Name = a=b" gives the key "Name" and the value "a=b".
        // A localized key keeps its brackets, as in "Name[de]", which is the form localeString()
        // looks up.
        const QString key = line.first(eq).trimmed().toString();
        // The first occurrence of a key wins; duplicates are invalid and ignored.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, line.sliced(eq + 1).trimmed().toString());
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

QString DesktopEntry::string(const QString &key) const
{
    return unescape(m_values.value(key));
}

QString DesktopEntry::localeString(const QString &key) const
{
    return localeString(key, messagesLocale());
}

// Expects a locale without its encoding, as messagesLocale() gives it; "de_AT.UTF-8" would make
// "AT.UTF-8" the country. The modifier is cut off before the country is looked for, so
// "sr_RS@latin" tries sr_RS@latin, sr_RS, sr@latin and sr, in that order.
QString DesktopEntry::localeString(const QString &key, const QString &locale) const
{
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the plain key.
    QString lang = locale, country, modifier;
    if (const qsizetype at = lang.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = lang.sliced(at + 1);
        lang.truncate(at);
    }
    if (const qsizetype us = lang.indexOf(QLatin1Char('_')); us >= 0) {
        country = lang.sliced(us + 1);
        lang.truncate(us);
    }
    QStringList candidates;
    if (!country.isEmpty() && !modifier.isEmpty())
        candidates << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        candidates << lang + u'_' + country;
    if (!modifier.isEmpty())
        candidates << lang + u'@' + modifier;
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX"))
        candidates << lang;
    for (const QString &c : std::as_const(candidates)) {
        const QString localized = key + u'[' + c + u']';
        // Presence decides, not content: a localized key with an empty value still wins over the
        // plain key.
        if (m_values.contains(localized))
            return unescape(m_values.value(localized));
    }
    return string(key);
}

// Compares the raw value exactly, case included, so "True" or "1" gives the fallback just as a
// missing key does.
bool DesktopEntry::boolean(const QString &key, bool fallback) const
{
    const QString v = m_values.value(key);
    if (v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("false"))
        return false;
    return fallback;
}

// Splits the raw text first and unescapes each item afterwards: "a\;b;c" gives "a;b" and "c". An
// empty item between two separators is kept.
QStringList DesktopEntry::stringList(const QString &key) const
{
    QStringList out;
    QString current;
    const QString raw = m_values.value(key);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size() && raw[i + 1] == QLatin1Char(';')) {
            current.append(QLatin1Char(';'));
            ++i;
        } else if (raw[i] == QLatin1Char(';')) {
            out.append(unescape(std::exchange(current, QString())));
        } else {
            current.append(raw[i]);
        }
    }
    // The last item needs no closing ";", and a closing one adds no empty item.
    if (!current.isEmpty())
        out.append(unescape(current));
    return out;
}

QString DesktopEntry::fileId(const QString &path, const QStringList &dataDirs)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString &dir : dataDirs) {
        // The closing slash keeps a sibling such as "applications-old" from matching. With
        // /usr/share among the folders, /usr/share/applications/kde/foo.desktop gives "kde-foo".
        // The first folder that matches decides.
        const QString apps = QDir::cleanPath(dir) + QLatin1String("/applications/");
        if (clean.startsWith(apps)) {
            QString id = clean.sliced(apps.size());
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (id.endsWith(QLatin1String(".desktop")))
                id.chop(8);
            return id;
        }
    }
    QString name = QFileInfo(clean).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

QStringList DesktopEntry::dataDirs()
{
    QStringList dirs;
    // Compares cleaned paths, so "/usr/share/" and "/usr/share" count as one folder, which keeps
    // its earlier and therefore higher place. Relative paths are dropped.
    auto add = [&dirs](const QString &d) {
        const QString clean = QDir::cleanPath(d);
        if (!d.isEmpty() && QDir::isAbsolutePath(d) && !dirs.contains(clean))
            dirs.append(clean);
    };
    const QString home = QDir::homePath();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated as if it were unset, so the user's own folder still
    // comes first.
    add(dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome) ? home + QLatin1String("/.local/share") : dataHome);
    QString sys = qEnvironmentVariable("XDG_DATA_DIRS");
    if (sys.isEmpty())
        sys = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &d : sys.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(d);
    add(home + QLatin1String("/.local/share/flatpak/exports/share"));
    add(QStringLiteral("/var/lib/flatpak/exports/share"));
    add(QStringLiteral("/var/lib/snapd/desktop"));
    return dirs;
}

QString DesktopEntry::messagesLocale()
{
    QString value;
    // The first variable that is not empty wins; one that is set but empty is passed over. If none
    // has a value the result is empty, and localeString() falls back to the plain key.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            break;
    }
    // Drop the encoding: "de_AT.UTF-8@euro" → "de_AT@euro".
    const qsizetype dot = value.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const qsizetype at = value.indexOf(QLatin1Char('@'), dot);
        value = value.first(dot) + (at >= 0 ? value.sliced(at) : QString());
    }
    return value;
}
