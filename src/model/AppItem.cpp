/*
 * Sorts apps into browser kinds by looking up their desktop file ID in fixed tables, and shapes
 * their list of launches to suit the kind. The kind is worked out anew from bundleID at each call
 * and not stored, so changing bundleID can call for normalizeLaunches() again. Building an item
 * from a desktop entry file ends with that same step, which is why the ID is filled in first.
 */
#include "model/AppItem.h"

#include "model/DesktopEntry.h"

namespace {

// Flattens rows of several keys and one folder list into a table with an entry per key. The
// "chromium" row, with four keys and three folders, becomes four entries that each give the same
// three folders. A key repeated in a later row would replace the earlier entry.
QHash<QString, QStringList> expand(std::initializer_list<std::pair<QStringList, QStringList>> rows)
{
    QHash<QString, QStringList> table;
    for (const auto &[keys, dirs] : rows)
        for (const QString &key : keys)
            table.insert(key, dirs);
    return table;
}

} // namespace

// Built at the first call and kept for the life of the process, so the returned reference stays
// valid. Keys are matched exactly, case included, which is why one browser is listed under several
// spellings.
const QHash<QString, QStringList> &AppItem::chromiumSupportDirs()
{
    static const QHash<QString, QStringList> table = expand({
        {{"com.google.Chrome", "google-chrome"},
         {".config/google-chrome", ".var/app/com.google.Chrome/config/google-chrome"}},
        {{"com.google.Chrome.beta", "google-chrome-beta"}, {".config/google-chrome-beta"}},
        {{"com.google.Chrome.dev", "google-chrome-unstable"}, {".config/google-chrome-unstable"}},
        {{"com.google.Chrome.canary", "google-chrome-canary"}, {".config/google-chrome-canary"}},
        {{"com.microsoft.edgemac", "microsoft-edge", "com.microsoft.Edge"},
         {".config/microsoft-edge", ".var/app/com.microsoft.Edge/config/microsoft-edge"}},
        {{"com.microsoft.edgemac.Beta", "microsoft-edge-beta"}, {".config/microsoft-edge-beta"}},
        {{"com.microsoft.edgemac.Dev", "microsoft-edge-dev"}, {".config/microsoft-edge-dev"}},
        {{"com.brave.Browser", "brave-browser", "brave_brave"},
         {".config/BraveSoftware/Brave-Browser",
          ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
          "snap/brave/current/.config/BraveSoftware/Brave-Browser"}},
        {{"com.brave.Browser.beta", "brave-browser-beta"}, {".config/BraveSoftware/Brave-Browser-Beta"}},
        {{"com.vivaldi.Vivaldi", "vivaldi-stable", "vivaldi_vivaldi-stable"},
         {".config/vivaldi", ".var/app/com.vivaldi.Vivaldi/config/vivaldi"}},
        {{"org.chromium.Chromium", "chromium", "chromium-browser", "chromium_chromium"},
         {".config/chromium", ".var/app/org.chromium.Chromium/config/chromium",
          "snap/chromium/common/chromium"}},
    });
    return table;
}

// Several rows share ".mozilla/firefox", so a folder found there does not tell which edition it
// belongs to.
const QHash<QString, QStringList> &AppItem::firefoxSupportDirs()
{
    static const QHash<QString, QStringList> table = expand({
        {{"org.mozilla.firefox", "firefox", "firefox-esr", "firefox_firefox"},
         {".mozilla/firefox", ".config/mozilla/firefox", ".var/app/org.mozilla.firefox/.mozilla/firefox",
          ".var/app/org.mozilla.firefox/config/mozilla/firefox", "snap/firefox/common/.mozilla/firefox"}},
        {{"org.mozilla.firefoxdeveloperedition", "firefox-developer-edition"},
         {".mozilla/firefox", ".config/mozilla/firefox"}},
        {{"org.mozilla.nightly", "firefox-nightly"}, {".mozilla/firefox", ".config/mozilla/firefox"}},
        {{"app.zen-browser.zen", "app.zen_browser.zen", "zen", "zen-browser"},
         {".zen", ".config/zen", ".var/app/app.zen_browser.zen/.zen"}},
        {{"io.gitlab.librewolf-community", "librewolf"},
         {".librewolf", ".config/librewolf/librewolf", ".var/app/io.gitlab.librewolf-community/.librewolf"}},
    });
    return table;
}

// These IDs must stay out of the two family tables: normalizeLaunches() asks for the family first
// and would then keep separate launches for them.
const QSet<QString> &AppItem::otherBrowsers()
{
    static const QSet<QString> set{
        "com.apple.Safari", "company.thebrowser.Browser", "com.operasoftware.Opera",
        "opera", "com.opera.Opera", "org.gnome.Epiphany", "epiphany", "epiphany-browser",
        "org.kde.falkon", "falkon", "org.qutebrowser.qutebrowser",
    };
    return set;
}

// The two tables have no key in common, so the order of the lookups does not affect the result.
std::optional<AppItem::BrowserFamily> AppItem::browserFamily() const
{
    if (chromiumSupportDirs().contains(bundleID))
        return BrowserFamily::chromium;
    if (firefoxSupportDirs().contains(bundleID))
        return BrowserFamily::firefox;
    return std::nullopt;
}

// A launch with neither a name nor a directory adds nothing, so the result can be shorter than
// profileLaunches and its positions need not match.
QStringList AppItem::profileNames() const
{
    QStringList names;
    for (const ProfileLaunch &l : profileLaunches) {
        if (l.profileName)
            names.append(*l.profileName);
        else if (l.profileDir)
            names.append(*l.profileDir);
    }
    return names;
}

// An app called "Web" with one launch named "Work" and another that has only the directory
// "Profile 1" gives "Web – Work, Profile 1".
QString AppItem::displayName() const
{
    const QStringList names = profileNames();
    return names.isEmpty() ? name : name + QStringLiteral(" – ") + names.join(QLatin1String(", "));
}

// An app that is no browser ends up with no launches, a browser with at least one, and a browser
// without a family with exactly one. A second call changes nothing.
void AppItem::normalizeLaunches()
{
    const bool hasFamily = browserFamily().has_value();
    if (!hasFamily && !isOtherBrowser()) {
        profileLaunches.clear();
        return;
    }
    if (profileLaunches.isEmpty()) {
        profileLaunches.append(ProfileLaunch{});
        return;
    }
    if (!hasFamily && profileLaunches.size() >= 2) {
        // Without named profiles there is nothing to keep the launches apart, so their URLs are
        // joined in order: [a] and [b, c] become [a, b, c]. The other fields of the old launches
        // are dropped.
        ProfileLaunch joined;
        for (const ProfileLaunch &l : std::as_const(profileLaunches))
            joined.urlList += l.urlList;
        profileLaunches = {joined};
    }
}

std::optional<AppItem> AppItem::fromBundle(const QString &path)
{
    // Checked before the file is read; a name ending in ".DESKTOP" is turned down.
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseSensitive))
        return std::nullopt;
    const auto entry = DesktopEntry::load(path);
    if (!entry || !entry->isApplication() || !entry->isInstalled())
        return std::nullopt;

    // Each item starts with a fresh uid, so two items made from the same path do not compare
    // equal.
    AppItem item;
    item.bundleID = DesktopEntry::fileId(path, DesktopEntry::dataDirs());
    item.path = path;
    QString name = entry->localeString(QStringLiteral("Name"));
    // With no usable name in the entry, the last part of the path stands in:
    // "/usr/share/applications/foo.desktop" gives "foo.desktop", and the step below cuts its
    // 8-character suffix to leave "foo".
    if (name.isEmpty())
        name = path.section(QLatin1Char('/'), -1);
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    item.name = name;
    // Needs bundleID, set above; a browser gets one default launch here and any other app none.
    item.normalizeLaunches();
    return item;
}
