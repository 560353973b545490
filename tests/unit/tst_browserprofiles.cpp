/*
 * Tests how browser profiles are found, read, cached and saved, using made-up home folders on
 * disk. init() gives every case and data row a new root, points HOME into it and empties the
 * cache; the cases then write browser files and compare what BrowserProfiles::list() returns as
 * short text lines. A list that was read once is also kept in the settings, and the later cases
 * check when that copy stands in for the files. The folder request runs against a fake chooser
 * that records its questions and beeps. Special files, link loops and oversized input check that
 * reading ends and yields nothing.
 */
#include "control/BrowserProfiles.h"
#include "model/AppPaths.h"

#include "FakeFolderChooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

// "dir|name" or "dir|name|email": one line per profile keeps the tables readable.
QStringList render(const QList<BrowserProfile> &profiles)
{
    QStringList lines;
    for (const BrowserProfile &p : profiles)
        lines << (p.dir + u'|' + p.name + (p.email ? u'|' + *p.email : QString()));
    return lines;
}

// Creates the parent folders first, since opening a file does not make them. Truncating lets a
// case replace a longer file with a shorter one without an old tail staying behind, and a short
// write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The email is pasted in without JSON escaping, so it must hold no quotes or backslashes.
QByteArray signedIn(const QByteArray &email)
{
    return "{\"version\":1,\"accountData\":{\"email\":\"" + email + "\",\"uid\":\"0123abcd\",\"verified\":true}}";
}

// OSTREL_FIXTURES has to be set by whoever runs the test. Without it the path starts at
// "/browsers/" and realBrowserFiles() fails.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("OSTREL_FIXTURES") + QLatin1String("/browsers/") + name;
}

} // namespace

class TestBrowserProfiles : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can swap in a new folder; dropping the old object deletes the
    // tree of the case before.
    std::unique_ptr<QTemporaryDir> m_root;
    // The home sits one level below the root, which leaves room beside it for folders such as
    // "config", "elsewhere" and "far" that no lookup under HOME would reach.
    QString home() const { return m_root->filePath(QStringLiteral("home")); }
    QString at(const QString &relative) const { return m_root->filePath(relative); }
    QString chromiumDir() const { return home() + QLatin1String("/.config/chromium"); }
    QString firefoxDir() const { return home() + QLatin1String("/.mozilla/firefox"); }
    // Takes its own copy of the text because replace() changes the string in place.
    QString expand(QString text) const { return text.replace(QLatin1String("$ROOT"), m_root->path()); }
    void saveList(const QString &bundleID, const QVariant &value)
    {
        const auto settings = AppPaths::openSettings();
        // This is the key that list() itself saves under, as savedListStandsIn() checks, so a test
        // can plant a saved list of any shape, even a malformed one.
        settings->setValue(QLatin1String("browserProfiles.") + bundleID, value);
        // Writes the value out now, so that a settings object opened later finds it in the file.
        settings->sync();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard locations to Qt's test folders, away from those of the user who runs
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Every case gets a home folder of its own, and so a settings file of its own.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(home()));
        // Must come before any call that looks up a browser folder or the settings, because both
        // are meant to land in the new home.
        qputenv("HOME", QFile::encodeName(home()));
        // An earlier case may have set this, and so may the session that started the test; left in
        // place it would move the .config lookups out of the new home.
        qunsetenv("XDG_CONFIG_HOME");
        // The cache outlives a test function, so without this a list from the previous home would
        // answer for the new one.
        BrowserProfiles::clearCache();
    }

    void chromium_data()
    {
        QTest::addColumn<QByteArray>("localState");
        QTest::addColumn<QStringList>("expected");

        // "Person 1" would sort after "Beta", so only its folder being "Default" can put it first.
        // The other two follow their names, Alpha before Beta.
        QTest::newRow("Default first, then names with numbers by value")
            << QByteArray(R"({"profile":{"info_cache":{
                   "Profile 10":{"name":"Beta"},
                   "Profile 2":{"name":"Alpha"},
                   "Default":{"name":"Person 1"}}}})")
            << QStringList{"Default|Person 1", "Profile 2|Alpha", "Profile 10|Beta"};
        // No folder is called "Default" here, so names alone decide. Compared as plain text
        // "Person 10" would come before "Person 9"; by value the order is 2, 9, 10, and the small
        // p of "person 2" does not matter.
        QTest::newRow("numbers by value, case ignored")
            << QByteArray(R"({"profile":{"info_cache":{
                   "Profile 1":{"name":"Person 10"},
                   "Profile 2":{"name":"person 2"},
                   "Profile 3":{"name":"Person 9"},
                   "Profile 4":{"name":"ALPHA"}}}})")
            << QStringList{"Profile 4|ALPHA", "Profile 2|person 2", "Profile 3|Person 9", "Profile 1|Person 10"};
        // The folder stands in for a name that is missing or not a string (the 7), but an empty
        // name is kept as it is and sorts ahead of the others. An empty or numeric user_name gives
        // no account.
        QTest::newRow("name falls back to the folder, accounts only when not empty")
            << QByteArray(R"({"profile":{"info_cache":{
                   "Default":{"user_name":""},
                   "Profile 1":{"name":"Work","user_name":"me@example.org"},
                   "Profile 3":{"name":7,"user_name":5},
                   "Profile 4":{"name":"","user_name":"x@example.org"}}},"other":[1,2]})")
            << QStringList{"Default|Default", "Profile 4||x@example.org", "Profile 3|Profile 3",
                           "Profile 1|Work|me@example.org"};
        QTest::newRow("empty info_cache") << QByteArray(R"({"profile":{"info_cache":{}}})") << QStringList{};
        // The entry for "Default" is fine by itself, yet it is lost too: an entry of the wrong
        // type makes the reader give up the whole file, not just that profile.
        QTest::newRow("one non-object entry spoils the file")
            << QByteArray(R"({"profile":{"info_cache":{"Default":{"name":"A"},"Profile 1":"B"}}})")
            << QStringList{};
        QTest::newRow("info_cache not an object")
            << QByteArray(R"({"profile":{"info_cache":[{"name":"A"}]}})") << QStringList{};
        QTest::newRow("profile not an object") << QByteArray(R"({"profile":"Default"})") << QStringList{};
        QTest::newRow("no profile member") << QByteArray(R"({"info_cache":{"Default":{}}})") << QStringList{};
        QTest::newRow("root is an array") << QByteArray(R"([{"profile":{"info_cache":{}}}])") << QStringList{};
        // The name "A" is complete before the cut, so the empty result shows that nothing is
        // salvaged from a file that does not parse.
        QTest::newRow("truncated JSON")
            << QByteArray(R"({"profile":{"info_cache":{"Default":{"name":"A"})") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("binary") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452fffe") << QStringList{};
    }

    void chromium()
    {
        QFETCH(QByteArray, localState);
        QFETCH(QStringList, expected);
        QVERIFY(writeFile(chromiumDir() + QLatin1String("/Local State"), localState));
        // init() left no saved list behind, so an empty result here comes from the file and is not
        // covered up by an older list.
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("chromium"))), expected);
    }

    void firefox_data()
    {
        QTest::addColumn<QByteArray>("profilesIni");
        QTest::addColumn<QStringList>("files"); // path below $ROOT, then its content, …
        QTest::addColumn<QStringList>("expected");

        // The sections stand in the opposite order to the expected one, so the sorting shows. For
        // Firefox both dir and name carry the Name line; the Path line only leads to the account
        // file.
        const QByteArray workAndDefault = "[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/ab.work\n\n"
                                          "[Profile0]\nName=default\n";
        // The email appears in the result only if Path is joined to the Firefox folder and the
        // file there is read.
        const QStringList workSignedIn{"home/.mozilla/firefox/Profiles/ab.work/signedInUser.json",
                                       QString::fromUtf8(signedIn("w@example.org"))};

        QTest::newRow("sections sorted by name; only a section with a path has an account")
            << workAndDefault << workSignedIn << QStringList{"default|default", "work|work|w@example.org"};
        QTest::newRow("CR LF line ends")
            << QByteArray(workAndDefault).replace("\n", "\r\n") << workSignedIn
            << QStringList{"default|default", "work|work|w@example.org"};
        // A Name line counts only inside a profile section: those before the first header and
        // under General, Install and Backup are all dropped. "real" has a path but no account file
        // there, hence no email.
        QTest::newRow("install and general sections never give profiles")
            << QByteArray("Name=before any section\n[General]\nName=general\nStartWithLastProfile=1\n"
                          "[Install4F96D1932A9F858E]\nName=install\nDefault=ab.work\n"
                          "[Profile0]\nName=real\nPath=x\n[Backup]\nName=backup\n")
            << QStringList{} << QStringList{"real|real"};
        // firefox() replaces $ROOT with the temporary folder before it writes the file, since the
        // absolute path is not known when the table is built.
        QTest::newRow("IsRelative=0 takes the path as absolute")
            << QByteArray("[Profile0]\nName=away\nIsRelative=0\nPath=$ROOT/elsewhere/away\n")
            << QStringList{"elsewhere/away/signedInUser.json", QString::fromUtf8(signedIn("a@example.org"))}
            << QStringList{"away|away|a@example.org"};
        QTest::newRow("no IsRelative line means relative")
            << QByteArray("[Profile0]\nName=rel\nPath=rel.dir\n")
            << QStringList{"home/.mozilla/firefox/rel.dir/signedInUser.json",
                           QString::fromUtf8(signedIn("r@example.org"))}
            << QStringList{"rel|rel|r@example.org"};
        // The email proves that all three later lines won: it lies under the relative path "p",
        // which would not be looked up if IsRelative=0 or Path=/nowhere still held.
        QTest::newRow("a later line replaces an earlier one")
            << QByteArray("[Profile0]\nName=first\nIsRelative=0\nPath=/nowhere\nName=second\nIsRelative=1\nPath=p\n")
            << QStringList{"home/.mozilla/firefox/p/signedInUser.json", QString::fromUtf8(signedIn("s@example.org"))}
            << QStringList{"second|second|s@example.org"};
        // Finding the account shows that the indented Path line was trimmed as well, not only the
        // name.
        QTest::newRow("spaces and tabs around lines")
            << QByteArray("  [Profile0]\t\n\tName=spaced  \n   Path=sp\n IsRelative=1 \n")
            << QStringList{"home/.mozilla/firefox/sp/signedInUser.json", QString::fromUtf8(signedIn("t@example.org"))}
            << QStringList{"spaced|spaced|t@example.org"};
        // A missing Name and an empty one are treated alike, unlike in Chromium's file, where an
        // empty name is kept. A missing Path does not matter: "kept" has none.
        QTest::newRow("sections without a name are dropped")
            << QByteArray("[Profile0]\nPath=a\n[Profile1]\nName=\nPath=b\n[Profile2]\nName=kept\n")
            << QStringList{} << QStringList{"kept|kept"};
        // Neither the Default=1 line nor a profile called "default" gets the front place that
        // Chromium's "Default" folder has. The rest is ordered as there: alpha, default, Site2,
        // site10, with 2 before 10 and capitals ignored.
        QTest::newRow("numbers by value, case ignored, no default first")
            << QByteArray("[Profile0]\nName=site10\nDefault=1\n[Profile1]\nName=Site2\n[Profile2]\nName=alpha\n"
                          "[Profile3]\nName=default\n")
            << QStringList{} << QStringList{"alpha|alpha", "default|default", "Site2|Site2", "site10|site10"};
        // Five ways to have no usable email: no member, an empty one, accountData that is a
        // string, JSON cut short, and a number. Each costs the profile its account only; the
        // profile itself stays in the list.
        QTest::newRow("account file without an email")
            << QByteArray("[Profile0]\nName=a\nPath=a\n[Profile1]\nName=b\nPath=b\n[Profile2]\nName=c\nPath=c\n"
                          "[Profile3]\nName=d\nPath=d\n[Profile4]\nName=e\nPath=e\n")
            << QStringList{"home/.mozilla/firefox/a/signedInUser.json", R"({"accountData":{"uid":"1"}})",
                           "home/.mozilla/firefox/b/signedInUser.json", R"({"accountData":{"email":""}})",
                           "home/.mozilla/firefox/c/signedInUser.json", R"({"accountData":"x@example.org"})",
                           "home/.mozilla/firefox/d/signedInUser.json", "{\"accountData\":{\"email\":\"d@exa",
                           "home/.mozilla/firefox/e/signedInUser.json", R"({"accountData":{"email":42}})"}
            << QStringList{"a|a", "b|b", "c|c", "d|d", "e|e"};
        // The byte 0xe9 followed by a line end is not valid UTF-8. The whole file is refused,
        // instead of giving a profile whose name holds a replacement character.
        QTest::newRow("not UTF-8")
            << QByteArray("[Profile0]\nName=caf\xe9\n") << QStringList{} << QStringList{};
        QTest::newRow("binary")
            << QByteArray::fromHex("7f454c4602010100000000000000000003003e0001000000c08f")
            << QStringList{} << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{};
    }

    void firefox()
    {
        QFETCH(QByteArray, profilesIni);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        // Latin-1 maps each byte to one character and back, so the lone 0xe9 of the "not UTF-8"
        // row survives the replacement of $ROOT; going through UTF-8 would change it. The path of
        // the temporary folder must therefore fit Latin-1 as well.
        QVERIFY(writeFile(firefoxDir() + QLatin1String("/profiles.ini"), expand(QString::fromLatin1(profilesIni)).toLatin1()));
        // Takes the list in pairs, path then content. An empty list gives no turns, and a last
        // path without content would be left out.
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            QVERIFY(writeFile(at(files.at(i)), files.at(i + 1).toUtf8()));
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("firefox-esr"))), expected);
    }

    // The reader under list(), on bytes alone (the fuzzers call it so): sections keep the
    // file's order and their path as written; the browser folder is not consulted.
    void firefoxSectionsFromBytes()
    {
        // The third section has a path but no name, so two of the three remain. They are not
        // sorted here, as "b" before "a" shows; the sorted rows above got their order after this
        // step.
        const auto sections = BrowserProfiles::parseFirefoxProfilesIni(
            "[Profile1]\nName=b\nIsRelative=0\nPath=/x\n[Profile0]\nName=a\n[Profile2]\nPath=y\n");
        QVERIFY(sections);
        QCOMPARE(sections->size(), 2);
        QCOMPARE(sections->at(0).name, QStringLiteral("b"));
        QCOMPARE(sections->at(0).path, std::optional<QString>(QStringLiteral("/x")));
        QVERIFY(!sections->at(0).isRelative);
        QCOMPARE(sections->at(1).name, QStringLiteral("a"));
        // A section without a Path line has no path at all, which is not the same as an empty one;
        // isRelative stays true when its line is missing.
        QVERIFY(!sections->at(1).path);
        QVERIFY(sections->at(1).isRelative);
        // Bytes that are not UTF-8 give no value, which a caller can tell from a readable file
        // without profiles.
        QVERIFY(!BrowserProfiles::parseFirefoxProfilesIni("[Profile0]\nName=caf\xe9\n"));
        QCOMPARE(render(BrowserProfiles::parseChromiumLocalState(R"({"profile":{"info_cache":{"P":{"name":"n"}}}})")),
                 QStringList{"P|n"});
    }

    // A Local State key becomes --profile-directory=KEY: only plain folder names are taken.
    void chromiumProfileFoldersArePlainNames()
    {
        // The four bad keys would climb out of the data folder, name a nested one or name nothing.
        // Each is skipped by itself and "Profile 1" survives, in contrast to an entry that is not
        // an object, which empties the list.
        const QStringList listed = render(BrowserProfiles::parseChromiumLocalState(
            R"({"profile":{"info_cache":{"../../x":{"name":"up"},"a/b":{"name":"down"},"..":{"name":"dots"},)"
            R"("":{"name":"empty"},"Profile 1":{"name":"ok"}}}})"));
        QCOMPARE(listed, QStringList{"Profile 1|ok"});
    }

    // Files that the real browsers wrote (see tests/fixtures/browsers/README.md).
    void realBrowserFiles()
    {
        // If the fixture cannot be opened, an empty file is written, and the comparison below
        // fails on an empty list.
        QVERIFY(writeFile(chromiumDir() + QLatin1String("/Local State"), [] {
            QFile f(fixture(QStringLiteral("chromium-156/Local State")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()));
        // Folder numbers and names disagree in this file, so it shows that names decide: "Profile
        // 10" comes third because it is "Person 2", and "Profile 11" last because it is "Person
        // 10". The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("chromium"))),
                 (QStringList{"Default|Your Chromium", "Profile 2|Person 1", "Profile 10|Person 2",
                              "Profile 3|Person 3", "Profile 4|Person 4", "Profile 5|Person 5",
                              "Profile 6|Person 6", "Profile 7|Person 7", "Profile 8|Person 8",
                              "Profile 9|Person 9", "Profile 11|Person 10"}));

        // Firefox 147 and later write below $XDG_CONFIG_HOME/mozilla/firefox.
        const QString configHome = at(QStringLiteral("config"));
        // Set only after the Chromium list was read, because it would have moved that lookup from
        // ~/.config to this folder as well.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        const QString data = configHome + QLatin1String("/mozilla/firefox");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::copy(fixture(QStringLiteral("firefox-esr-153/profiles.ini")), data + QLatin1String("/profiles.ini")));
        // The folder has to match the path of the "work" profile in the copied profiles.ini. No
        // other profile gets an account file, so only that one shows an email.
        QVERIFY(writeFile(data + QLatin1String("/7gbpneuy.work/signedInUser.json"), signedIn("work@example.org")));
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("firefox-esr"))),
                 (QStringList{"away|away", "Personal|Personal", "site2|site2", "site10|site10",
                              "work|work|work@example.org"}));
    }

    void supportFolder_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("configHomeSet");
        QTest::addColumn<QStringList>("folders"); // created below $ROOT; "a->b" makes a symlink
        QTest::addColumn<QString>("expected");    // below $ROOT; empty: none

        const QString snap = QStringLiteral("home/snap/chromium/common/chromium");
        const QString flatpak = QStringLiteral("home/.var/app/org.chromium.Chromium/config/chromium");
        // An empty expected path stands for no value at all. That is the answer only for
        // identifiers the tables do not know; a known one gets a path even if nothing exists
        // there.
        QTest::newRow("outside the tables") << "org.gnome.Calculator" << false << QStringList{} << QString();
        QTest::newRow("identifiers are exact") << "Chromium" << false << QStringList{} << QString();
        QTest::newRow("nothing exists: first candidate")
            << "chromium" << false << QStringList{} << "home/.config/chromium";
        QTest::newRow("flatpak") << "org.chromium.Chromium" << false << QStringList{flatpak} << flatpak;
        QTest::newRow("snap") << "chromium_chromium" << false << QStringList{snap} << snap;
        QTest::newRow("native wins over flatpak")
            << "chromium" << false << QStringList{flatpak, "home/.config/chromium"} << "home/.config/chromium";
        // The folder under home exists but is no longer a candidate once the variable is set. The
        // answer is the new first candidate, although nothing was created there.
        QTest::newRow("XDG_CONFIG_HOME moves .config candidates")
            << "chromium" << true << QStringList{"home/.config/chromium"} << "config/chromium";
        // The flatpak folder lies under ~/.var, which the variable does not move, and being the
        // one that exists it beats the native path.
        QTest::newRow("XDG_CONFIG_HOME, flatpak exists")
            << "chromium" << true << QStringList{flatpak} << flatpak;
        // The "=file" ending makes supportFolder() create a plain file at that path, so the first
        // candidate exists but is not a folder, and the search goes on to the snap.
        QTest::newRow("a file is no folder")
            << "chromium" << false << QStringList{"home/.config/chromium=file", snap} << snap;
        // The target is relative to the folder of the link, so the link points at itself. With no
        // other candidate on disk, the answer falls back to the first path, which is the same one.
        QTest::newRow("symlink loop is skipped")
            << "chromium" << false << QStringList{"home/.config/chromium->chromium"} << "home/.config/chromium";
        // Seen from home/.config, "../../" leads up to the root and from there to elsewhere/c. The
        // answer is the path of the link, not of the folder it leads to.
        QTest::newRow("symlink to a folder counts")
            << "chromium" << false << QStringList{"elsewhere/c", "home/.config/chromium->../../elsewhere/c"}
            << "home/.config/chromium";
        QTest::newRow("firefox: ~/.mozilla wins")
            << "firefox" << false << QStringList{"home/.config/mozilla/firefox", "home/.mozilla/firefox"}
            << "home/.mozilla/firefox";
        QTest::newRow("firefox: XDG location")
            << "firefox" << true << QStringList{"config/mozilla/firefox"} << "config/mozilla/firefox";
        QTest::newRow("librewolf flatpak")
            << "io.gitlab.librewolf-community" << false
            << QStringList{"home/.var/app/io.gitlab.librewolf-community/.librewolf"}
            << "home/.var/app/io.gitlab.librewolf-community/.librewolf";
    }

    void supportFolder()
    {
        QFETCH(QString, bundleID);
        QFETCH(bool, configHomeSet);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        // Has to happen before supportFolder() is called; init() takes the variable away again
        // before the next row.
        if (configHomeSet)
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(at(QStringLiteral("config"))));
        // The entries are created in list order, and their form decides what they become: "a->b" a
        // link, "a=file" a file, anything else a folder.
        for (const QString &f : std::as_const(folders)) {
            if (f.contains(QLatin1String("->"))) {
                const QString link = at(f.section(QLatin1String("->"), 0, 0));
                // Making a link does not create the folders above it.
                QVERIFY(QDir().mkpath(QFileInfo(link).path()));
                // The target is passed on as written, without at(), so that relative targets and
                // loops reach the disk unchanged.
                QVERIFY(QFile::link(f.section(QLatin1String("->"), 1), link));
            } else if (f.endsWith(QLatin1String("=file"))) {
                // Cuts off the five characters of "=file": "home/.config/chromium=file" becomes
                // "home/.config/chromium".
                QVERIFY(writeFile(at(f.chopped(5)), "x"));
            } else {
                QVERIFY(QDir().mkpath(at(f)));
            }
        }
        const auto folder = BrowserProfiles::supportFolder(bundleID);
        // Compares presence first, so that a missing answer for a row that expects one fails here
        // and is not skipped by the if below.
        QCOMPARE(folder.has_value(), !expected.isEmpty());
        if (folder)
            QCOMPARE(*folder, at(expected));
    }

    void savedListStandsIn()
    {
        const QString chromium = QStringLiteral("chromium");
        const QString localState = chromiumDir() + QLatin1String("/Local State");
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{}); // never saved, nothing on disk

        QVERIFY(writeFile(localState, R"({"profile":{"info_cache":{
            "Default":{"name":"Me","user_name":"me@example.org"},"Profile 1":{"name":"Work"}}}})"));
        // The first call cached its empty list, so without this the new file would not be looked
        // at.
        BrowserProfiles::clearCache();
        const QStringList live{"Default|Me|me@example.org", "Profile 1|Work"};
        QCOMPARE(render(BrowserProfiles::list(chromium)), live);
        // Pins the stored form, one list of folder, name and email per profile, because lists
        // saved earlier must stay readable. A missing email is stored as an empty string, and
        // loadSaved() checks that it turns back into no email.
        QCOMPARE(AppPaths::openSettings()->value(QStringLiteral("browserProfiles.chromium")),
                 QVariant(QVariantList{QStringList{"Default", "Me", "me@example.org"},
                                       QStringList{"Profile 1", "Work", ""}}));

        // An empty read neither replaces the saved list nor hides it.
        QVERIFY(writeFile(localState, R"({"profile":{"info_cache":{}}})"));
        // Here the file can be read but holds no profiles; further down it is gone altogether.
        // Both end with the saved list, and the second also shows that the first did not overwrite
        // it.
        BrowserProfiles::clearCache();
        QCOMPARE(render(BrowserProfiles::list(chromium)), live);
        QVERIFY(QFile::remove(localState));
        BrowserProfiles::clearCache();
        QCOMPARE(render(BrowserProfiles::list(chromium)), live);
        // Other browsers keep their own lists.
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("google-chrome"))), QStringList{});
    }

    void savedListRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("localState");
        // A list of one is worth a row of its own: it must come back as one profile, not as that
        // profile's bare strings, since a flat list of strings is read as nothing (see
        // loadSaved_data()).
        QTest::newRow("one profile") << QByteArray(R"({"profile":{"info_cache":{"Default":{"name":"Solo"}}}})");
        // Texts that mean something to an INI file or to QSettings' own encoding.
        const QJsonObject infoCache{
            {"Default", QJsonObject{{"name", "a, b; c = d"}, {"user_name", "x@example.org"}}},
            {"Profile 1", QJsonObject{{"name", "@Variant(x)"}, {"user_name", "\"quoted\"\\"}}},
            {"Profile 2", QJsonObject{{"name", QString::fromUtf8("Ünïcødé ✓ \n next line")}}},
            {"Profile 3", QJsonObject{{"name", ""}}}};
        // Building the text through QJsonDocument gets the quotes, the backslash and the line
        // break escaped properly, so what is tested is the settings file and not hand-written
        // JSON.
        QTest::newRow("odd texts")
            << QJsonDocument(QJsonObject{{"profile", QJsonObject{{"info_cache", infoCache}}}}).toJson();
    }

    void savedListRoundTrip()
    {
        QFETCH(QByteArray, localState);
        const QString chromium = QStringLiteral("chromium");
        QVERIFY(writeFile(chromiumDir() + QLatin1String("/Local State"), localState));
        // This read also saves the list, which is what the second half of the test relies on.
        const QList<BrowserProfile> live = BrowserProfiles::list(chromium);
        // Without this check two empty lists would compare equal below and the test would prove
        // nothing.
        QVERIFY(!live.isEmpty());
        QVERIFY(QFile::remove(chromiumDir() + QLatin1String("/Local State")));
        // With the file gone and the cache empty, only the settings can answer; otherwise the list
        // would be compared with its own cached copy.
        BrowserProfiles::clearCache();
        // Compares the profiles themselves, not their rendered lines, so an email that came back
        // empty instead of missing counts as a difference.
        QCOMPARE(BrowserProfiles::list(chromium), live);
    }

    void loadSaved_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QStringList>("expected");
        // Folder and name are enough. An empty third string means no email, and strings after the
        // third are ignored.
        QTest::newRow("two strings, empty third, extra strings")
            << QVariant(QVariantList{QStringList{"a", "A"}, QStringList{"b", "B", ""},
                                     QStringList{"c", "C", "c@example.org", "extra"}})
            << QStringList{"a|A", "b|B", "c|C|c@example.org"};
        // A list that is too short costs only its own profile, while an element of another type,
        // as in "a number inside" below, discards the whole saved list.
        QTest::newRow("short elements dropped")
            << QVariant(QVariantList{QStringList{"a"}, QStringList{}, QStringList{"b", "B"}})
            << QStringList{"b|B"};
        // The saved order is used as it stands; sorting belongs to reading the browser's files.
        QTest::newRow("order kept") << QVariant(QVariantList{QStringList{"z", "Z"}, QStringList{"a", "A"}})
                                    << QStringList{"z|Z", "a|A"};
        QTest::newRow("a flat list") << QVariant(QStringList{"a", "A", "b", "B"}) << QStringList{};
        QTest::newRow("a string") << QVariant(QStringLiteral("Default")) << QStringList{};
        QTest::newRow("a number inside")
            << QVariant(QVariantList{QStringList{"a", "A"}, QVariant(3)}) << QStringList{};
        QTest::newRow("a map inside")
            << QVariant(QVariantList{QVariantMap{{"dir", "a"}, {"name", "A"}}}) << QStringList{};
    }

    void loadSaved()
    {
        QFETCH(QVariant, saved);
        QFETCH(QStringList, expected);
        saveList(QStringLiteral("vivaldi-stable"), saved);
        // No Vivaldi folder exists in the new home, so the saved list is what list() falls back
        // to.
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("vivaldi-stable"))), expected);
        // An identifier outside the tables has no folder, only a saved list.
        saveList(QStringLiteral("net.example.Browser"), saved);
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("net.example.Browser"))), expected);
    }

    void cacheUntilCleared()
    {
        const QString chromium = QStringLiteral("chromium");
        const QString localState = chromiumDir() + QLatin1String("/Local State");
        // An empty list is cached too.
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{});
        QVERIFY(writeFile(localState, R"({"profile":{"info_cache":{"Default":{"name":"One"}}}})"));
        // The file exists by now, but the empty list from the first call still answers. Callers
        // see changes on disk only after clearCache().
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{});
        BrowserProfiles::clearCache();
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{"Default|One"});

        QVERIFY(writeFile(localState, R"({"profile":{"info_cache":{"Default":{"name":"Two"}}}})"));
        // The same holds for a list with profiles in it: the changed name stays hidden until the
        // cache is cleared.
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{"Default|One"});
        BrowserProfiles::clearCache();
        QCOMPARE(render(BrowserProfiles::list(chromium)), QStringList{"Default|Two"});
    }

    void requestAccess_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("answer");      // below $ROOT; empty: the user cancels
        QTest::addColumn<QStringList>("files");   // path below $ROOT, then its content, …
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QStringList>("expected");
        // One beep tells the user that the chosen folder was no use. Cancelling is silent, and so
        // is success.
        QTest::addColumn<int>("beeps");

        const QString localState = R"({"profile":{"info_cache":{"Default":{"name":"Far"}}}})";
        const QString profilesIni = "[Profile0]\nName=far\n";
        // The files are there although nobody points to them, so an empty result shows that a
        // cancelled request does not go looking by itself.
        QTest::newRow("cancelled") << "chromium" << QString()
                                   << QStringList{"far/chromium/Local State", localState} << false << QStringList{} << 0;
        QTest::newRow("the data folder")
            << "chromium" << "far/chromium" << QStringList{"far/chromium/Local State", localState}
            << true << QStringList{"Default|Far"} << 0;
        // The answer lacks the file, so the name of the data folder is added once: "far" leads to
        // "far/chromium".
        QTest::newRow("its parent folder")
            << "chromium" << "far" << QStringList{"far/chromium/Local State", localState}
            << true << QStringList{"Default|Far"} << 0;
        // The search does not descend: "far/chromium" is missing, and "far/x/chromium" is not
        // tried.
        QTest::newRow("only one folder deeper")
            << "chromium" << "far" << QStringList{"far/x/chromium/Local State", localState}
            << false << QStringList{} << 1;
        // The folder is found and its file is valid JSON, but without profiles in it the request
        // counts as not granted.
        QTest::newRow("a folder without profiles")
            << "chromium" << "far" << QStringList{"far/chromium/Local State", "{}"} << false << QStringList{} << 1;
        QTest::newRow("firefox family reader")
            << "firefox" << "far/firefox" << QStringList{"far/firefox/profiles.ini", profilesIni}
            << true << QStringList{"far|far"} << 0;
        QTest::newRow("firefox parent folder, named after the data folder")
            << "firefox" << "far" << QStringList{"far/firefox/profiles.ini", profilesIni}
            << true << QStringList{"far|far"} << 0;
        // The browser that was asked about decides which reader is used, not the files that happen
        // to lie in the folder.
        QTest::newRow("chromium files mean nothing to firefox")
            << "firefox" << "far/chromium" << QStringList{"far/chromium/Local State", localState}
            << false << QStringList{} << 1;
    }

    void requestAccess()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QFETCH(bool, granted);
        QFETCH(QStringList, expected);
        QFETCH(int, beeps);
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            QVERIFY(writeFile(at(files.at(i)), files.at(i + 1).toUtf8()));

        FakeFolderChooser chooser;
        // An answer that is never set stands for a cancelled dialog.
        if (!answer.isEmpty())
            chooser.answer = at(answer);
        // Besides checking the start, this caches an empty list. The grant has to replace that
        // entry, since the list is read again below before the cache is cleared.
        QCOMPARE(render(BrowserProfiles::list(bundleID)), QStringList{}); // nothing where the browser keeps it
        QCOMPARE(BrowserProfiles::requestAccess(bundleID, QStringLiteral("Web Browser"), chooser), granted);

        QCOMPARE(chooser.requests.size(), 1);
        // Each identifier in the table has a folder, so the optional can be read without a check.
        const QString folder = *BrowserProfiles::supportFolder(bundleID);
        QCOMPARE(chooser.requests[0].prompt, QStringLiteral("Allow"));
        // The folder named in the message is the last part of the path from supportFolder(), for
        // instance "chromium" for ~/.config/chromium.
        QCOMPARE(chooser.requests[0].message,
                 QStringLiteral("Click Allow to let Ostrel read your Web Browser profile names (the \u201c")
                     + QFileInfo(folder).fileName() + QStringLiteral("\u201d folder)."));
        // The dialog is pointed at the expected folder even though it does not exist in these
        // rows.
        QCOMPARE(chooser.requests[0].startFolder, folder);
        QCOMPARE(chooser.beeps, beeps);

        // A granted list is cached at once, and saved: it stays after the cache is cleared.
        QCOMPARE(render(BrowserProfiles::list(bundleID)), expected);
        BrowserProfiles::clearCache();
        // The usual folder is still missing, so for the granted rows this comes from the settings.
        // For the others it stays empty, which shows that a failed request saves no profiles.
        QCOMPARE(render(BrowserProfiles::list(bundleID)), expected);
    }

    void requestAccessNamesTheFolderInUse()
    {
        // Only the flatpak folder exists, so both the start folder and the message have to follow
        // it and not the first candidate. The chooser has no answer set, hence the request returns
        // false.
        QVERIFY(QDir().mkpath(home() + QLatin1String("/.var/app/com.google.Chrome/config/google-chrome")));
        FakeFolderChooser chooser;
        QVERIFY(!BrowserProfiles::requestAccess(QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), chooser));
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(chooser.requests[0].message,
                 QStringLiteral("Click Allow to let Ostrel read your Google Chrome profile names "
                                "(the \u201cgoogle-chrome\u201d folder)."));
        QCOMPARE(chooser.requests[0].startFolder, home() + QLatin1String("/.var/app/com.google.Chrome/config/google-chrome"));
    }

    void requestAccessOutsideTheTables()
    {
        FakeFolderChooser chooser;
        // An answer is ready, so the false result cannot come from a cancelled dialog. The empty
        // request list shows that the user was not asked at all, and there is no beep either.
        chooser.answer = m_root->path();
        QVERIFY(!BrowserProfiles::requestAccess(QStringLiteral("org.gnome.Epiphany"), QStringLiteral("Web"), chooser));
        QVERIFY(chooser.requests.isEmpty());
        QCOMPARE(chooser.beeps, 0);
    }

    // Hostile or broken folders read as nothing (so the saved list shows), and never hang.
    void badInput_data()
    {
        QTest::addColumn<QString>("bundleID");
        // A keyword that badInput() turns into files, links or a FIFO, because the table is built
        // before the row's home folder exists.
        QTest::addColumn<QString>("setup");
        QTest::newRow("50 MB Local State") << "chromium" << "huge";
        QTest::newRow("Local State is a FIFO") << "chromium" << "fifo";
        QTest::newRow("Local State is /dev/zero") << "chromium" << "zero";
        QTest::newRow("Local State is a folder") << "chromium" << "folder";
        QTest::newRow("Local State is a symlink loop") << "chromium" << "fileloop";
        QTest::newRow("data folder is a symlink loop") << "chromium" << "dirloop";
        QTest::newRow("profiles.ini is /dev/zero") << "firefox" << "zero";
        QTest::newRow("profiles.ini is random bytes") << "firefox" << "random";
        QTest::newRow("data folder loops, firefox") << "firefox" << "dirloop";
    }

    void badInput()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, setup);
        const bool firefox = bundleID == QLatin1String("firefox");
        const QString dir = firefox ? firefoxDir() : chromiumDir();
        const QString file = dir + (firefox ? QLatin1String("/profiles.ini") : QLatin1String("/Local State"));
        QVERIFY(QDir().mkpath(dir));
        if (setup == QLatin1String("huge")) {
            // Valid and complete, only far too large to be a real one.
            QByteArray bytes = "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"Huge\"}}},\"pad\":\"";
            // If it were read, the list would hold "Default|Huge"; the empty result thus shows
            // that the size alone rules the file out.
            bytes += QByteArray(50 * 1024 * 1024, 'a') + "\"}";
            QVERIFY(writeFile(file, bytes));
        } else if (setup == QLatin1String("fifo")) {
            // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait for
            // ever and hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (setup == QLatin1String("zero")) {
            // The device reports no useful size and never reaches an end, so a check of the size
            // beforehand would not stop an unlimited read.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else if (setup == QLatin1String("fileloop")) {
            // The link's target is its own bare name, so following it leads back to itself.
            QVERIFY(QFile::link(QFileInfo(file).fileName(), file));
        } else if (setup == QLatin1String("dirloop")) {
            // The folder made above has to go first, since a link cannot be created under a name
            // that is taken. Its parent stays and holds the link.
            QVERIFY(QDir(dir).removeRecursively());
            QVERIFY(QFile::link(QFileInfo(dir).fileName(), dir));
        } else if (setup == QLatin1String("random")) {
            QByteArray bytes(64 * 1024, '\0');
            // The start value must not be zero, because xorshift would then give zero for ever.
            quint32 x = 2463534242u;
            for (char &c : bytes) { // xorshift: the same "random" bytes every run
                x ^= x << 13; x ^= x >> 17; x ^= x << 5;
                // Keeps the lowest eight bits of each 32-bit state.
                c = char(x);
            }
            QVERIFY(writeFile(file, bytes));
        }

        QCOMPARE(render(BrowserProfiles::list(bundleID)), QStringList{});
        // Saved only after the first read, which had to show that the bad input alone gives
        // nothing. That read cached its empty list, so the cache is cleared before the next one.
        saveList(bundleID, QVariantList{QStringList{"Saved", "Saved", ""}});
        BrowserProfiles::clearCache();
        QCOMPARE(render(BrowserProfiles::list(bundleID)), QStringList{"Saved|Saved"});

        // A folder chosen by hand is read just as carefully.
        FakeFolderChooser chooser;
        // Points the request at the same bad folder. The saved list from above does not count as
        // success: the request fails and beeps once.
        chooser.answer = dir;
        QVERIFY(!BrowserProfiles::requestAccess(bundleID, QStringLiteral("Browser"), chooser));
        QCOMPARE(chooser.beeps, 1);
    }

    void firefoxAccountFileReadCarefully()
    {
        const QString data = firefoxDir();
        // The three account files below are a FIFO, an endless device and a path that runs through
        // a link loop, one per profile.
        QVERIFY(writeFile(data + QLatin1String("/profiles.ini"),
                          "[Profile0]\nName=fifo\nPath=f\n[Profile1]\nName=zero\nPath=z\n[Profile2]\nName=loop\nPath=l\n"));
        QVERIFY(QDir().mkpath(data + QLatin1String("/f")));
        QCOMPARE(::mkfifo(QFile::encodeName(data + QLatin1String("/f/signedInUser.json")).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(data + QLatin1String("/z")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), data + QLatin1String("/z/signedInUser.json")));
        // Here the profile folder itself is the loop, so the path to the account file inside it
        // cannot be resolved.
        QVERIFY(QFile::link(QStringLiteral("l"), data + QLatin1String("/l")));
        // An unreadable account file must not cost the profile or block the others: all three are
        // listed by name and without an email.
        QCOMPARE(render(BrowserProfiles::list(QStringLiteral("firefox"))),
                 (QStringList{"fifo|fifo", "loop|loop", "zero|zero"}));
    }
};

// Builds a main() without a GUI application, so the tests run with no display. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "tst_browserprofiles.moc"
