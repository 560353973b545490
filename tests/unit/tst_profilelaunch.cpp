/*
 * Drives the editor of a browser launch, with its profile menu and URL fields, against a throwaway
 * home folder. The editor reads and writes through a binding onto the held launch, so a test acts
 * on the editor and then looks at held, or fills held first and builds the editor on it. The
 * profiles come from a Local State file under that home, which is why the file has to be written
 * before an editor is expected to list them. The last test works one level up, on a whole
 * application row with an item of its own.
 */
#include "FakeFolderChooser.h"
#include "FakeWorkspace.h"
#include "control/BrowserProfiles.h"
#include "control/RunningApps.h"
#include "editor/AppRow.h"
#include "editor/Binding.h"
#include "editor/ProfileLaunchEditor.h"
#include "editor/UrlField.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An item that the editors treat as a browser. The row test relies on it starting with exactly one
// launch editor once normalizeLaunches() has run.
AppItem chromium()
{
    AppItem item;
    item.bundleID = u"chromium"_s;
    item.name = u"Chromium"_s;
    item.path = u"/usr/share/applications/chromium.desktop"_s;
    item.normalizeLaunches();
    return item;
}

} // namespace

class TestProfileLaunch : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> home;
    ProfileLaunch held;
    // Both lambdas go through this, so a read sees the current held and a write replaces it whole.
    // init() can therefore reset held without building the binding again.
    Binding<ProfileLaunch> binding{[this] { return held; }, [this](const ProfileLaunch &l) { held = l; }};

    void writeLocalState()
    {
        const QString folder = home->filePath(u".config/chromium"_s);
        QDir().mkpath(folder);
        QFile f(folder + u"/Local State"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"profile":{"info_cache":{"Default":{"name":"Work","user_name":"me@work.example"},"Profile 1":{"name":"Personal","user_name":""}}}})");
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // The new folder is made before the assignment destroys the old one, which removes the
        // previous test's files.
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(home->path()));
        // If set, XDG_CONFIG_HOME takes precedence over ~/.config, and the browser's folder would
        // be looked up outside the temporary home.
        qunsetenv("XDG_CONFIG_HOME");
        // The home has just changed, so profiles remembered from an earlier test must not show up
        // in this one.
        BrowserProfiles::clearCache();
        held = ProfileLaunch{};
    }

    // The title falls back in steps: the profile's name, then its folder, then "Last used". The
    // first row has both "Default" and "Work" and must show "Work".
    void titles_data()
    {
        QTest::addColumn<std::optional<QString>>("dir");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("name") << std::optional<QString>(u"Default"_s) << std::optional<QString>(u"Work"_s) << u"Work"_s;
        QTest::newRow("folder only") << std::optional<QString>(u"Profile 3"_s) << std::optional<QString>() << u"Profile 3"_s;
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << u"Last used"_s;
    }
    void titles()
    {
        QFETCH(std::optional<QString>, dir);
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, title);
        ProfileLaunch l;
        l.profileDir = dir;
        l.profileName = name;
        QCOMPARE(ProfileLaunchEditor::currentTitle(l), title);
    }

    void menuListsProfilesThenRefreshAndAccess()
    {
        writeLocalState();
        ProfileLaunchEditor editor(binding, chromium(), false, {});
        QVERIFY(editor.profileMenu());
        QStringList texts;
        for (QAction *a : editor.profileMenu()->actions())
            texts << (a->isSeparator() ? u"—"_s : a->text());
        QCOMPARE(texts, (QStringList{u"Last used"_s, u"Work · me@work.example"_s, u"Personal"_s, u"—"_s,
                                     u"Refresh list"_s, u"Allow access to Chromium profiles…"_s}));

        // Entry 0 is "Last used", so entry 1 is the first profile. Choosing it stores the folder
        // and the display name together.
        editor.profileMenu()->actions().at(1)->trigger();
        QCOMPARE(held.profileDir, std::optional<QString>(u"Default"_s));
        QCOMPARE(held.profileName, std::optional<QString>(u"Work"_s));
        // No listed profile has this folder. It is stored all the same, but the name has to go, or
        // held would still say "Work" for another profile.
        editor.setProfile(u"Gone"_s);
        QCOMPARE(held.profileDir, std::optional<QString>(u"Gone"_s));
        QVERIFY(!held.profileName);
        editor.profileMenu()->actions().at(0)->trigger(); // Last used
        QVERIFY(!held.profileDir && !held.profileName);

        editor.refreshProfiles();
        QCOMPARE(editor.refreshCount(), 1);
    }

    // The menu marks the profile in use; a browser with very many profiles gets a filter and
    // the first 25 matches, so that no menu runs off screen, and the one in use is among them.
    void menuMarksTheCurrentProfileAndStaysOnScreen()
    {
        const QString folder = home->filePath(u".config/chromium"_s);
        QDir().mkpath(folder);
        QFile f(folder + u"/Local State"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray cache;
        // Profile i has the folder "Profile i" and the name "Pi". The different spellings let the
        // filter below show that it matches names.
        for (int i = 0; i < 10000; ++i)
            cache += (i ? "," : "") + QByteArray("\"Profile ") + QByteArray::number(i) + "\":{\"name\":\"P"
                     + QByteArray::number(i) + "\"}";
        f.write("{\"profile\":{\"info_cache\":{" + cache + "}}}");
        // The editor reads the file while f is still in scope, so the buffered bytes must be
        // written out first.
        f.close();
        // Set before the editor is built, and far beyond the first 25 profiles, so it is listed
        // only if the menu adds the chosen one specially.
        held.profileDir = u"Profile 9000"_s;
        ProfileLaunchEditor editor(binding, chromium(), false, {});
        QMenu *menu = editor.profileMenu();
        QVERIFY(menu);
        // Tells profile entries from the rest by their being checkable; "Last used" is checkable
        // too and is left out by its text. The folder is read from the action's data, as the text
        // shows the name.
        const auto profilesListed = [menu] {
            QStringList dirs;
            for (QAction *a : menu->actions())
                if (a->isCheckable() && a->text() != u"Last used"_s)
                    dirs << a->data().toString();
            return dirs;
        };
        // Emitted by hand to run what the menu does on opening, without putting a popup on screen.
        Q_EMIT menu->aboutToShow();
        QVERIFY(menu->actions().size() <= 25 + 8);
        // The first 25 plus Profile 9000, which is in use. That leaves 10000 - 26 = 9974 for the
        // disabled "more" entry checked below.
        QCOMPARE(profilesListed().size(), 25 + 1);
        QAction *marked = nullptr;
        for (QAction *a : menu->actions())
            if (a->isChecked())
                marked = a;
        QVERIFY(marked);
        QCOMPARE(marked->data().toString(), u"Profile 9000"_s);
        const QList<QAction *> all = menu->actions();
        QVERIFY(std::any_of(all.cbegin(), all.cend(), [](QAction *a) { return a->text().startsWith(u"9974 more"_s) && !a->isEnabled(); }));

        auto *filter = menu->findChild<QLineEdit *>();
        QVERIFY(filter);
        filter->setText(u"p999"_s); // P999, P9990 … P9999, ignoring case
        // Eleven matches, fewer than the limit of 25. Profile 9000 is missing although it is in
        // use: with a filter set, only matches are listed.
        QStringList expected{u"Profile 999"_s};
        for (int i = 9990; i <= 9999; ++i)
            expected << u"Profile %1"_s.arg(i);
        QCOMPARE(profilesListed(), expected);
        filter->setText(u"no such profile"_s);
        QVERIFY(profilesListed().isEmpty());
        filter->clear();
        QCOMPARE(profilesListed().size(), 25 + 1);
    }

    // No profiles found and none chosen: the access link; choosing the folder lists them.
    void accessLinkThenGrant()
    {
        // The chooser is static to the editor class, while this one lives on the stack. It is
        // therefore taken out again right after grantAccess(), before a failing check could leave
        // the function with the pointer still set.
        FakeFolderChooser chooser;
        ProfileLaunchEditor::setFolderChooser(&chooser);
        ProfileLaunchEditor editor(binding, chromium(), false, {});
        QVERIFY(!editor.profileMenu());
        // Written only after the editor found nothing, so the menu at the end can come only from
        // the refresh that grantAccess() makes itself.
        writeLocalState();
        chooser.answer = home->filePath(u".config/chromium"_s);
        editor.grantAccess();
        ProfileLaunchEditor::setFolderChooser(nullptr);
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(editor.refreshCount(), 1);
        QVERIFY(editor.profileMenu());
    }

    // An index outside the list reads as empty text and is ignored on writing and removing, at
    // both ends: -1 and 3 for three URLs. A binding may thus outlive the field it was made for.
    void urlBindingBounds()
    {
        held.urlList = {u"a"_s, u"b"_s, u"c"_s};
        ProfileLaunchEditor editor(binding, chromium(), false, {});
        QCOMPARE(editor.urlFields().size(), 3);
        QCOMPARE(editor.urlBinding(-1).get(), QString());
        QCOMPARE(editor.urlBinding(3).get(), QString());
        editor.urlBinding(3).set(u"x"_s);
        editor.urlBinding(-1).set(u"x"_s);
        QCOMPARE(held.urlList, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        editor.urlBinding(1).set(u"B"_s);
        QCOMPARE(held.urlList.at(1), u"B"_s);
        editor.removeUrl(7);
        editor.removeUrl(1);
        QCOMPARE(held.urlList, (QStringList{u"a"_s, u"c"_s}));
        editor.addUrl();
        QCOMPARE(held.urlList, (QStringList{u"a"_s, u"c"_s, u""_s}));
        QCOMPARE(editor.urlFields().size(), 3);
        // Typing alone must reach held, with no Return key or loss of focus to commit it.
        QTest::keyClicks(editor.urlFields().at(2)->edit(), u"ex.com"_s);
        QCOMPARE(held.urlList.at(2), u"ex.com"_s);
    }

    // A field holds whatever is typed or pasted; only well-formed URLs ever reach a launch.
    void hostileUrlText()
    {
        held.urlList = {QString()};
        ProfileLaunchEditor editor(binding, chromium(), false, {});
        const QString huge = u"https://example.com/"_s + QString(10000, u'a');
        editor.urlBinding(0).set(huge);
        QCOMPARE(held.urlList.at(0), huge);
        // The _s literal carries its length, so the text after the embedded NUL is part of the
        // string.
        const QString control = u"https://exa\u0001mple.com/\u0007x\u0000y -rf --flag"_s;
        editor.urlBinding(0).set(control);
        // An empty list passes too: a URL may be dropped, but one that is handed out must be
        // valid, free of control characters and not start with a dash, which a program would take
        // for an option.
        for (const QUrl &url : held.urls()) {
            QVERIFY(url.isValid());
            QVERIFY(!url.toString().startsWith(u'-'));
            for (QChar c : url.toString(QUrl::FullyEncoded))
                QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        }
        editor.sync();
        QCOMPARE(editor.urlFields().at(0)->edit()->text().size() > 0, true);
    }

    void launchesOfABrowserRow()
    {
        FakeWorkspace workspace;
        RunningApps running(&workspace);
        AppItem item = chromium();
        // The bindings refer to local items, which are declared before the rows and so outlive
        // them.
        Binding<AppItem> itemBinding([&] { return item; }, [&](const AppItem &a) { item = a; });
        AppRow row(itemBinding, {}, {}, &running);
        QCOMPARE(row.launchEditors().size(), 1);
        QVERIFY(row.browserOptions());
        QList<QAbstractButton *> buttons = row.browserOptions()->findChildren<QAbstractButton *>();
        // The button is found by its text, so the label is part of what this test fixes. Clicking
        // it must change the item through the binding and also give the row a second editor.
        auto it = std::find_if(buttons.cbegin(), buttons.cend(), [](QAbstractButton *b) { return b->text() == u"Add another profile"; });
        QVERIFY(it != buttons.cend());
        (*it)->click();
        QCOMPARE(item.profileLaunches.size(), 2);
        QCOMPARE(row.launchEditors().size(), 2);

        AppItem plain;
        plain.bundleID = u"debian-xterm"_s;
        plain.name = u"XTerm"_s;
        Binding<AppItem> plainBinding([&] { return plain; }, [&](const AppItem &a) { plain = a; });
        AppRow plainRow(plainBinding, {}, {}, &running);
        QVERIFY(!plainRow.browserOptions());
    }
};

QTEST_MAIN(TestProfileLaunch)
#include "tst_profilelaunch.moc"
