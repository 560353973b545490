/*
 * Lists the profiles of Chromium and Firefox browsers by reading their own files, and remembers
 * the result in memory and in the settings. list answers from the cache, then from the browser's
 * folder, then from the list saved earlier; requestAccess reads a folder the user picks and
 * replaces both the saved and the cached list. Both start from supportFolder, which turns an
 * identifier into a data folder and refuses unknown browsers. The two parsers work on bytes alone,
 * so they depend on no folder or setting.
 */
#include "control/BrowserProfiles.h"

#include "model/AppItem.h"
#include "model/AppPaths.h"
#include "platform/FolderChooser.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcProfiles, "ostrel.profiles", QtWarningMsg)

namespace {

// The browsers' files are small (a busy Chrome's "Local State" is a few hundred KB); a file
// far beyond that is not one we understand, and reading it whole would only cost memory.
constexpr qint64 maxLocalStateBytes = 16 * 1024 * 1024;
constexpr qint64 maxSmallFileBytes = 1024 * 1024;

// One table for the whole process, keyed by browser identifier. Empty lists are kept as well, so a
// key that is present means "already looked", not "has profiles".
QHash<QString, QList<BrowserProfile>> &cache()
{
    static QHash<QString, QList<BrowserProfile>> profiles;
    return profiles;
}

// Gives the whole content or nothing: a file over the limit is refused, never cut short, since
// half a JSON text would be of no use.
std::optional<QByteArray> readBounded(const QString &path, qint64 maxBytes)
{
    // Regular files only: a FIFO or a device in the browser's folder would block the read or
    // never end. QFileInfo follows symlinks, and a symlink loop is simply not a file.
    const QFileInfo info(path);
    if (!info.isFile()) {
        qCDebug(lcProfiles) << "not a readable file:" << path;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcProfiles) << "cannot open" << path << file.errorString();
        return std::nullopt;
    }
    if (file.size() > maxBytes) {
        qCDebug(lcProfiles) << "too large, ignored:" << path << file.size();
        return std::nullopt;
    }
    // Read at most one byte past the limit, in case the file grew since it was measured.
    QByteArray bytes = file.read(maxBytes + 1);
    // With a limit of 1048576 bytes the read asks for 1048577: exactly the limit passes, one more
    // byte shows that the file grew.
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) {
        qCDebug(lcProfiles) << "cannot read" << path << file.errorString();
        return std::nullopt;
    }
    return bytes;
}

std::optional<QJsonObject> readJsonObject(const QString &path, qint64 maxBytes)
{
    const auto bytes = readBounded(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcProfiles) << "not a JSON object:" << path << error.errorString();
        return std::nullopt;
    }
    return doc.object();
}

// Finder-like order: numbers inside names compare by value, case is ignored.
void sortByName(QList<BrowserProfile> &profiles, bool defaultFirst)
{
    // Qt compares code points for the C locale and ignores numeric mode there; a session
    // without a language (LANG=C.UTF-8 is common) still gets the Finder-like order.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Puts "Profile 2" before "Profile 10", where comparing characters would reverse them.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString defaultDir = QStringLiteral("Default");
    // Stable, so profiles with equal names keep the order in which they were read.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [&](const BrowserProfile &a, const BrowserProfile &b) {
                         // The test is on the folder name, not the shown one: the profile in
                         // "Default" leads even when the user calls it "Zoo".
                         if (defaultFirst) {
                             const bool aDefault = a.dir == defaultDir;
                             const bool bDefault = b.dir == defaultDir;
                             if (aDefault != bDefault)
                                 return aDefault;
                             // Two such entries count as equal; answering true for both orders
                             // would break the ordering that the sort relies on.
                             if (aDefault)
                                 return false;
                         }
                         return collator.compare(a.name, b.name) < 0;
                     });
}

// An unreadable file and one without profiles both give an empty list, which callers take as a
// reason to fall back.
QList<BrowserProfile> readChromium(const QString &folder)
{
    const auto bytes = readBounded(folder + QLatin1String("/Local State"), maxLocalStateBytes);
    if (!bytes)
        return {};
    const QList<BrowserProfile> profiles = BrowserProfiles::parseChromiumLocalState(*bytes);
    if (profiles.isEmpty())
        qCDebug(lcProfiles) << "no profiles in" << folder;
    return profiles;
}

std::optional<QString> firefoxAccountEmail(const QString &profileFolder)
{
    const auto root = readJsonObject(profileFolder + QLatin1String("/signedInUser.json"), maxSmallFileBytes);
    if (!root)
        return std::nullopt;
    // Each missing or mistyped step yields an empty value instead of an error, so the one check
    // below covers the whole path.
    const QJsonValue email = root->value(QLatin1String("accountData")).toObject().value(QLatin1String("email"));
    if (!email.isString() || email.toString().isEmpty())
        return std::nullopt;
    return email.toString();
}

QList<BrowserProfile> readFirefox(const QString &folder)
{
    const auto bytes = readBounded(folder + QLatin1String("/profiles.ini"), maxSmallFileBytes);
    if (!bytes)
        return {};
    const auto sections = BrowserProfiles::parseFirefoxProfilesIni(*bytes);
    if (!sections) {
        qCDebug(lcProfiles) << "profiles.ini is not UTF-8 text in" << folder;
        return {};
    }
    QList<BrowserProfile> profiles;
    for (const BrowserProfiles::FirefoxIniProfile &s : *sections) {
        BrowserProfile p;
        p.dir = s.name;
        p.name = s.name;
        // A relative path such as "Profiles/ab.default" is taken from the folder of profiles.ini,
        // an absolute one as it stands. A profile without a path is still listed, just without an
        // account.
        if (s.path)
            p.email = firefoxAccountEmail(s.isRelative ? folder + QLatin1Char('/') + *s.path : *s.path);
        profiles.append(p);
    }
    sortByName(profiles, false);
    return profiles;
}

bool isFirefox(const QString &bundleID)
{
    return AppItem::firefoxSupportDirs().contains(bundleID);
}

// Whatever is not Firefox is read as Chromium, so the identifier must already be known to
// supportFolder, as it is in both callers.
QList<BrowserProfile> readFolder(const QString &bundleID, const QString &folder)
{
    return isFirefox(bundleID) ? readFirefox(folder) : readChromium(folder);
}

QString settingsKey(const QString &bundleID)
{
    return QLatin1String("browserProfiles.") + bundleID;
}

// Reads back what save wrote. An element of the wrong type discards the whole list, while one with
// fewer than two strings is only skipped.
QList<BrowserProfile> loadSaved(const QString &bundleID)
{
    const QVariant saved = AppPaths::openSettings()->value(settingsKey(bundleID));
    if (saved.typeId() != QMetaType::QVariantList)
        return {};

    QList<BrowserProfile> profiles;
    for (const QVariant &element : saved.toList()) {
        if (element.typeId() != QMetaType::QStringList) {
            qCDebug(lcProfiles) << "saved list is malformed for" << bundleID;
            return {};
        }
        const QStringList strings = element.toStringList();
        if (strings.size() < 2)
            continue;
        BrowserProfile p;
        p.dir = strings.at(0);
        p.name = strings.at(1);
        // An empty third string stands for "no account", because a string list cannot hold a
        // missing value.
        if (strings.size() >= 3 && !strings.at(2).isEmpty())
            p.email = strings.at(2);
        profiles.append(p);
    }
    return profiles;
}

// Stores each profile as folder, name and account, for example "Profile 1", "Work" and an empty
// string. The order of the three is the format that loadSaved expects.
void save(const QList<BrowserProfile> &profiles, const QString &bundleID)
{
    QVariantList triples;
    triples.reserve(profiles.size());
    for (const BrowserProfile &p : profiles)
        triples.append(QStringList{p.dir, p.name, p.email.value_or(QString())});
    const auto settings = AppPaths::openSettings();
    settings->setValue(settingsKey(bundleID), triples);
    // Writes at once, so that status() below reflects this very write; a failure is logged and the
    // caller goes on with its list.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qCDebug(lcProfiles) << "could not save the profile list of" << bundleID;
}

} // namespace

QList<BrowserProfile> BrowserProfiles::parseChromiumLocalState(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcProfiles) << "Local State is not a JSON object:" << error.errorString();
        return {};
    }
    const QJsonValue profile = doc.object().value(QLatin1String("profile"));
    // toObject() on a value of another type gives an empty object, so both levels can be fetched
    // first and checked together.
    const QJsonValue infoCache = profile.toObject().value(QLatin1String("info_cache"));
    if (!profile.isObject() || !infoCache.isObject()) {
        qCDebug(lcProfiles) << "no profile.info_cache object in Local State";
        return {};
    }

    const QJsonObject entries = infoCache.toObject();
    QList<BrowserProfile> profiles;
    profiles.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // One entry of the wrong shape means a file we do not understand: trust none of it.
        if (!it.value().isObject()) {
            qCDebug(lcProfiles) << "info_cache entry is no object:" << it.key();
            return {};
        }
        // The key becomes --profile-directory=KEY: only a plain folder name inside the data
        // folder is one.
        const QString key = it.key();
        // Only this entry is dropped, unlike one of the wrong shape, which empties the list: the
        // rest of the file is still understood.
        if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String("..") || key.contains(u'/')
            || key.contains(u'\\') || key.contains(QChar(0))) {
            qCInfo(lcProfiles).noquote() << "left out a Chromium profile whose folder is not a plain name:" << key;
            continue;
        }
        const QJsonObject entry = it.value().toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        const QJsonValue userName = entry.value(QLatin1String("user_name"));
        BrowserProfile p;
        p.dir = it.key();
        // Without a usable name the folder name is shown, so each listed profile has a text.
        p.name = name.isString() ? name.toString() : it.key();
        if (userName.isString() && !userName.toString().isEmpty())
            p.email = userName.toString();
        profiles.append(p);
    }
    sortByName(profiles, true);
    return profiles;
}

// Goes through the lines once, collecting the current section and adding it to the list when the
// next header or the end of the text closes it. Nothing is returned for bytes that are not UTF-8,
// an empty list for readable text without profiles.
std::optional<QList<BrowserProfiles::FirefoxIniProfile>> BrowserProfiles::parseFirefoxProfilesIni(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;

    struct Section
    {
        bool isProfile = false;
        std::optional<QString> name;
        std::optional<QString> path;
        // Holds when the section has no IsRelative line at all.
        bool isRelative = true;
    };
    QList<FirefoxIniProfile> profiles;
    // Sections that are not profiles, or have no name, end here without a trace: the name is what
    // identifies the profile.
    const auto close = [&](const Section &s) {
        if (!s.isProfile || !s.name || s.name->isEmpty())
            return;
        profiles.append({*s.name, s.path, s.isRelative});
    };

    // Every newline character ends a line, so CR LF files read like LF ones.
    static const QRegularExpression newline(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    static const QRegularExpression edges(QStringLiteral("^[ \t]+|[ \t]+$"));
    Section current;
    for (QString line : text.split(newline)) {
        line.remove(edges);
        if (line.startsWith(QLatin1Char('['))) {
            close(current);
            // A fresh section, so no name or path carries over from the one before.
            current = Section{};
            // Matches the start only, so "[Profile0]" and "[Profile12]" both count, while the keys
            // of "[General]" are skipped below.
            current.isProfile = line.startsWith(QLatin1String("[Profile"));
        } else if (!current.isProfile) {
            continue;
        } else if (line.startsWith(QLatin1String("Name="))) {
            // Five characters are the length of "Name=", and of "Path=" below. The rest is taken
            // whole, so "Name=a=b" gives "a=b"; a repeated key replaces the earlier one.
            current.name = line.mid(5);
        } else if (line.startsWith(QLatin1String("Path="))) {
            current.path = line.mid(5);
        } else if (line.startsWith(QLatin1String("IsRelative="))) {
            current.isRelative = line.endsWith(QLatin1Char('1'));
        }
    }
    // The last section has no header after it to close it.
    close(current);
    return profiles;
}

// Nothing is returned only for an unknown browser; the folder returned for a known one need not
// exist.
std::optional<QString> BrowserProfiles::supportFolder(const QString &bundleID)
{
    QStringList candidates = AppItem::chromiumSupportDirs().value(bundleID);
    if (candidates.isEmpty())
        candidates = AppItem::firefoxSupportDirs().value(bundleID);
    if (candidates.isEmpty())
        return std::nullopt;

    // The browsers themselves put their ".config/" folders below $XDG_CONFIG_HOME when it is set.
    const QString home = QDir::homePath();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString configPrefix = QStringLiteral(".config/");
    QStringList folders;
    for (const QString &candidate : std::as_const(candidates)) {
        // With XDG_CONFIG_HOME at /data/cfg, ".config/google-chrome" becomes
        // /data/cfg/google-chrome; without it, or for candidates outside .config, the path lies
        // below the home folder.
        if (!configHome.isEmpty() && candidate.startsWith(configPrefix))
            folders << QDir::cleanPath(configHome + QLatin1Char('/') + candidate.mid(configPrefix.size()));
        else
            folders << QDir::cleanPath(home + QLatin1Char('/') + candidate);
    }
    // The order of the candidates is their rank: the first one that exists wins, even if a later
    // one exists too.
    for (const QString &folder : std::as_const(folders)) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    // None exists, but requestAccess still needs a folder to name in its message and to open the
    // chooser at.
    return folders.first();
}

QList<BrowserProfile> BrowserProfiles::list(const QString &bundleID)
{
    // A cached empty list is an answer too, so a browser set up later shows only after clearCache
    // or a successful requestAccess.
    const auto cached = cache().constFind(bundleID);
    if (cached != cache().constEnd())
        return *cached;

    QList<BrowserProfile> profiles;
    if (const auto folder = supportFolder(bundleID)) {
        profiles = readFolder(bundleID, *folder);
        // Only a list with entries is saved; saving an empty one would wipe out the earlier list
        // that is the fallback when the folder cannot be read.
        if (!profiles.isEmpty())
            save(profiles, bundleID);
        else
            profiles = loadSaved(bundleID);
    } else {
        profiles = loadSaved(bundleID);
    }
    cache().insert(bundleID, profiles);
    return profiles;
}

// Returns true only when profiles were found. On every other way out the saved and the cached list
// stay as they were.
bool BrowserProfiles::requestAccess(const QString &bundleID, const QString &appName, FolderChooser &chooser)
{
    const auto folder = supportFolder(bundleID);
    if (!folder)
        return false;

    const QString folderName = QFileInfo(*folder).fileName();
    const QString prompt = QCoreApplication::translate("BrowserProfiles", "Allow");
    // Both texts go in with one arg() call, so a "%2" inside the app's name is not taken for a
    // placeholder.
    const QString message = QCoreApplication::translate(
        "BrowserProfiles", "Click Allow to let Ostrel read your %1 profile names (the \u201c%2\u201d folder).")
                                .arg(appName, folderName);
    const auto chosen = chooser.chooseFolder(prompt, message, *folder);
    if (!chosen || chosen->isEmpty())
        return false;

    // The choice serves this one read and is not stored: later reads go to supportFolder again and
    // rely on the saved list if that yields nothing.
    QList<BrowserProfile> profiles = readFolder(bundleID, *chosen);
    // The user may have picked the folder above the data folder (google-chrome's parent).
    if (profiles.isEmpty())
        profiles = readFolder(bundleID, QDir::cleanPath(*chosen + QLatin1Char('/') + folderName));
    if (profiles.isEmpty()) {
        chooser.beep();
        return false;
    }
    save(profiles, bundleID);
    // Replaces the empty list that an earlier call of list may have left under this identifier.
    cache().insert(bundleID, profiles);
    return true;
}

// Forgets the lists in memory only; the saved ones remain as the fallback for the next read.
void BrowserProfiles::clearCache()
{
    cache().clear();
}
