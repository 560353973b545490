/*
 * Runs GroupStore on real files in a temporary folder, with a fake key service in place of the
 * desktop's, and checks what ends up in memory, on disk and among the registered shortcuts. The
 * fake service is put behind the shared HotkeyManager once; the folder, the path and the migration
 * flags are set anew before each test. A test typically writes a groups file, makes a store, which
 * loads, migrates and registers during construction, then changes something and compares the store
 * with the file read back. Later tests make saving fail, put links or odd files at the path, or
 * change the file from outside while the store is alive. The last one calls GroupMerge directly.
 */
#include "Fakes.h"
#include "hotkeys/HotkeyManager.h"
#include "model/AppPaths.h"
#include "model/GroupMerge.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The key codes do not simply count up with the digits: key(1, cmd) has code 18 and key(2, cmd)
// 19, but key(5, cmd) has 23. Tests that speak to the fake service use these codes directly.
Hotkey key(int digit, quint32 mask) { return Hotkey::digit(digit, mask); }
// The masks are sums of 0x100 for Super, 0x200 for Shift, 0x800 for Alt and 0x1000 for Ctrl. So
// optCmd, 0x900, is Alt+Super, and ctrlOptCmd, 0x1900, is the same with Ctrl.
constexpr quint32 cmd = 0x100, optCmd = 0x900, shiftCmd = 0x300, ctrlOptCmd = 0x1900;

// A shortcut not passed stays empty. The id is not set here, so a group built for comparison needs
// the id of the stored one copied into it before the two can be equal.
AppGroup group(const QString &name, std::optional<Hotkey> open = {}, std::optional<Hotkey> hide = {},
               std::optional<Hotkey> quit = {})
{
    AppGroup g;
    g.name = name;
    g.hotkey = open;
    g.hideHotkey = hide;
    g.quitHotkey = quit;
    return g;
}

} // namespace

class TestGroupStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Serves the shared HotkeyManager for the whole run, so what one test marks as taken would
    // still be taken in the next. That is why init clears it.
    FakeGlobalKeyService keys;
    // The groups file of the test that is running. writeFile, readFile and makeStore all go by it,
    // so a test can move to another file by assigning it; init sets it back.
    QString path;

    // The two flags record which migrations have been carried out. With both true a store leaves
    // the shortcuts of existing groups as they are; with false the migration in question is still
    // due.
    void setFlags(bool hideQuit, bool quit345)
    {
        const auto s = AppPaths::openSettings();
        s->setValue(QStringLiteral("didAddHideQuitDefaults"), hideQuit);
        s->setValue(QStringLiteral("didAddQuitFallback345"), quit345);
    }
    // Opening with WriteOnly empties the existing file and writes into it, so a link at the path
    // is followed and stays a link. A failed QVERIFY leaves only this helper: the test is marked
    // as failed, but its caller goes on.
    void writeFile(const QList<AppGroup> &groups)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(GroupsFile::encode(groups));
    }
    // A file that is missing or does not decode gives the same empty list as one with no groups.
    // Tests that care about the difference look at the file itself.
    QList<AppGroup> readFile()
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return GroupsFile::decode(f.readAll()).value_or(QList<AppGroup>{});
    }
    // Making a store is what a program start amounts to here, and a second call on the same path
    // stands for a restart.
    std::unique_ptr<GroupStore> makeStore() { return std::make_unique<GroupStore>(path, &HotkeyManager::shared()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt's test mode points the writable standard locations at folders of their own, so it is
        // switched on before anything asks for one.
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
    }
    void init()
    {
        // Assigning the new folder destroys the old one, which deletes whatever the previous test
        // left in it.
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath(QStringLiteral("Tavrin/groups.json"));
        // Only the folder is made. With no file in it, a store made now sees a first start.
        QDir().mkpath(dir->filePath(QStringLiteral("Tavrin")));
        // Both migrations count as done unless a test says otherwise, so groups load with just the
        // shortcuts the test gave them.
        setFlags(true, true);
        keys.taken.clear();
        keys.calls.clear();
    }

    // There is nothing to migrate, yet both flags are set. If they stayed false, the next start
    // would treat groups made in the meantime as old ones and add shortcuts to them.
    void firstStartWritesNothingAndSetsFlags()
    {
        setFlags(false, false);
        auto store = makeStore();
        QVERIFY(store->groups().isEmpty());
        QVERIFY(!QFile::exists(path));
        const auto s = AppPaths::openSettings();
        QVERIFY(s->value(QStringLiteral("didAddHideQuitDefaults")).toBool());
        QVERIFY(s->value(QStringLiteral("didAddQuitFallback345")).toBool());
    }

    void loadRewritesTheFileInTheCurrentFormat()
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\",\"apps\":[{\"bundleID\":\"firefox\","
                "\"name\":\"Firefox\",\"path\":\"/x\",\"profileDir\":\"work\",\"urlText\":\"a b\"}]}]");
        f.close();
        // Loading alone has to rewrite the file, without any change by the user. The app has no
        // uid in the old text, so if the file stayed as it was, readFile would make up another one
        // and the comparison at the end would fail.
        auto store = makeStore();
        QCOMPARE(store->groups().size(), 1);
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QByteArray text = again.readAll();
        QVERIFY(!text.contains("urlText"));
        QVERIFY(text.contains("\"uid\""));
        QCOMPARE(readFile(), store->groups()); // the fresh uid is now stored
    }

    void addGroupDefaults_data()
    {
        QTest::addColumn<QList<AppGroup>>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<Hotkey>>("open");
        QTest::addColumn<std::optional<Hotkey>>("hide");
        QTest::addColumn<std::optional<Hotkey>>("quit");

        // The plain pattern of one digit: Super opens, Alt+Super hides and Shift+Super quits.
        QTest::newRow("empty store") << QList<AppGroup>{} << "Group 1" << std::optional(key(1, cmd))
                                     << std::optional(key(1, optCmd)) << std::optional(key(1, shiftCmd));
        // With 1 and 2 in use the next digit is 3. Its quit default is Ctrl+Alt+Super, not
        // Shift+Super.
        QTest::newRow("third digit quits with control option")
            << QList<AppGroup>{group("a", key(1, cmd)), group("b", key(2, cmd))} << "Group 3"
            << std::optional(key(3, cmd)) << std::optional(key(3, optCmd)) << std::optional(key(3, ctrlOptCmd));
        QList<AppGroup> nine;
        for (int n = 1; n <= 9; ++n)
            nine << group(QString::number(n), key(n, cmd));
        // With all nine digits used, the new group gets none of the three shortcuts, but it is
        // still made, and its name goes on counting.
        QTest::newRow("every digit taken") << nine << "Group 10" << std::optional<Hotkey>() << std::optional<Hotkey>()
                                           << std::optional<Hotkey>();
        // Digit 4 is free as an open shortcut, but its hide combination opens group x. A clash
        // with another group leaves out that one shortcut and keeps the digit; one held by the
        // desktop makes the store pass over the whole set, as a later test shows.
        QTest::newRow("hide taken elsewhere as an open shortcut")
            << QList<AppGroup>{group("1", key(1, cmd)), group("2", key(2, cmd)), group("3", key(3, cmd)),
                               group("x", key(4, optCmd))}
            << "Group 5" << std::optional(key(4, cmd)) << std::optional<Hotkey>() << std::optional(key(4, ctrlOptCmd));
        // Super+2 is in use as a quit shortcut, and that counts as much as an open one, so the
        // digit to take is 3.
        QTest::newRow("a quit shortcut uses up the digit")
            << QList<AppGroup>{group("1", key(1, cmd)), group("x", {}, {}, key(2, cmd))} << "Group 3"
            << std::optional(key(3, cmd)) << std::optional(key(3, optCmd)) << std::optional(key(3, ctrlOptCmd));
        // Key code 18 belongs to digit 1, but the shortcut carries another text, so it does not
        // use the digit up.
        QTest::newRow("other key text is not the digit")
            << QList<AppGroup>{group("bang", Hotkey{18, cmd, QStringLiteral("!")})} << "Group 2"
            << std::optional(key(1, cmd)) << std::optional(key(1, optCmd)) << std::optional(key(1, shiftCmd));
    }
    void addGroupDefaults()
    {
        QFETCH(QList<AppGroup>, existing);
        QFETCH(QString, name);
        QFETCH(std::optional<Hotkey>, open);
        QFETCH(std::optional<Hotkey>, hide);
        QFETCH(std::optional<Hotkey>, quit);
        writeFile(existing);
        auto store = makeStore();
        // addGroup returns the group it has stored. It must equal the last one in the list and
        // already be in the file, with no separate call to save.
        const AppGroup g = store->addGroup();
        QCOMPARE(g.name, name);
        QCOMPARE(g.hotkey, open);
        QCOMPARE(g.hideHotkey, hide);
        QCOMPARE(g.quitHotkey, quit);
        QVERIFY(g.apps.isEmpty());
        QCOMPARE(store->groups().last(), g);
        QCOMPARE(readFile(), store->groups());
    }

    // GNOME holds Super+1…9: there new groups get Ctrl added to every default, and the quit
    // of 3, 4 and 5 stays Ctrl+Shift+Super, since Ctrl+Alt+Super is their hide.
    void addGroupDefaultsWithControl_data()
    {
        // Each mask is the plain one plus 0x1000 for Ctrl: 0x100 becomes 0x1100, 0x900 becomes
        // 0x1900 and 0x300 becomes 0x1300.
        constexpr quint32 ctrlCmd = 0x1100, ctrlOptCmd2 = 0x1900, ctrlShiftCmd = 0x1300;
        QTest::addColumn<QList<AppGroup>>("existing");
        QTest::addColumn<std::optional<Hotkey>>("open");
        QTest::addColumn<std::optional<Hotkey>>("hide");
        QTest::addColumn<std::optional<Hotkey>>("quit");
        QTest::newRow("empty store") << QList<AppGroup>{} << std::optional(key(1, ctrlCmd))
                                     << std::optional(key(1, ctrlOptCmd2)) << std::optional(key(1, ctrlShiftCmd));
        QTest::newRow("third digit") << QList<AppGroup>{group("a", key(1, ctrlCmd)), group("b", key(2, ctrlCmd))}
                                     << std::optional(key(3, ctrlCmd)) << std::optional(key(3, ctrlOptCmd2))
                                     << std::optional(key(3, ctrlShiftCmd));
        QTest::newRow("a Super+1 group from before leaves Ctrl+Super+1 free")
            << QList<AppGroup>{group("old", key(1, cmd))} << std::optional(key(1, ctrlCmd))
            << std::optional(key(1, ctrlOptCmd2)) << std::optional(key(1, ctrlShiftCmd));
    }
    void addGroupDefaultsWithControl()
    {
        QFETCH(QList<AppGroup>, existing);
        QFETCH(std::optional<Hotkey>, open);
        QFETCH(std::optional<Hotkey>, hide);
        QFETCH(std::optional<Hotkey>, quit);
        writeFile(existing);
        auto store = makeStore();
        // Set after the file is loaded and before the group is added, since it bears on the choice
        // made in addGroup.
        store->setDefaultExtraModifiers(Hotkey::Control);
        const AppGroup g = store->addGroup();
        QCOMPARE(g.hotkey, open);
        QCOMPARE(g.hideHotkey, hide);
        QCOMPARE(g.quitHotkey, quit);
    }

    void addGroupAvoidsWhatTheDesktopHolds_data()
    {
        QTest::addColumn<QSet<Hotkey>>("held");
        QTest::addColumn<QList<AppGroup>>("existing");
        QTest::addColumn<Hotkey>("open");
        QTest::addColumn<Hotkey>("hide");
        QTest::addColumn<Hotkey>("quit");
        constexpr quint32 ctrlCmd = 0x1100, ctrlShiftCmd = 0x1300, optCmdOnly = 0x900, shiftOptCmd = 0xb00;
        QSet<Hotkey> gnome43;
        for (int n = 1; n <= 9; ++n)
            gnome43 << key(n, cmd);
        // The first three rows show the order in which sets are tried for a digit: Super as the
        // open shortcut, then Ctrl+Super, then Alt+Super. Each set has hide and quit combinations
        // to go with its open one.
        QTest::newRow("nothing held") << QSet<Hotkey>{} << QList<AppGroup>{} << key(1, cmd) << key(1, optCmd) << key(1, shiftCmd);
        QTest::newRow("GNOME 43: Super+N held") << gnome43 << QList<AppGroup>{} << key(1, ctrlCmd) << key(1, ctrlOptCmd)
                                                << key(1, ctrlShiftCmd);
        // With the first two sets held, digit 1 opens with Alt+Super, 0x900, hides with
        // Ctrl+Alt+Super, 0x1900, and quits with Shift+Alt+Super, 0xb00.
        QTest::newRow("GNOME 48: Ctrl+Super+N held too") << FakeDesktopShortcuts::gnome48() << QList<AppGroup>{}
                                                         << key(1, optCmdOnly) << key(1, ctrlOptCmd) << key(1, shiftOptCmd);
        // Alt+Super+8 is GNOME 48's magnifier: the eighth group skips to 9.
        QList<AppGroup> seven;
        // These groups carry the same kind of set as the row above expects for digit 1, so 1 to 7
        // are used up and 8 is the first digit left to try.
        for (int n = 1; n <= 7; ++n)
            seven << group(QString::number(n), key(n, optCmdOnly), key(n, ctrlOptCmd), key(n, shiftOptCmd));
        QTest::newRow("GNOME 48, eighth group") << FakeDesktopShortcuts::gnome48() << seven << key(9, optCmdOnly)
                                                << key(9, ctrlOptCmd) << key(9, shiftOptCmd);
        // A set is taken whole: the hide shortcut held moves open and quit along.
        QTest::newRow("one of the three held") << QSet<Hotkey>{key(1, optCmd)} << QList<AppGroup>{} << key(2, cmd) << key(2, optCmd)
                                               << key(2, shiftCmd);
    }
    void addGroupAvoidsWhatTheDesktopHolds()
    {
        QFETCH(QSet<Hotkey>, held);
        // The loop at the end of the test dereferences the open shortcut of each of these groups,
        // so a new row has to give every one of them an open shortcut.
        QFETCH(QList<AppGroup>, existing);
        QFETCH(Hotkey, open);
        QFETCH(Hotkey, hide);
        QFETCH(Hotkey, quit);
        writeFile(existing);
        auto store = makeStore();
        FakeDesktopShortcuts desktop;
        desktop.holds = held;
        store->setDesktopShortcuts(&desktop);
        store->setDefaultExtraModifiers(Hotkey::Control); // only for a desktop that cannot tell
        const AppGroup g = store->addGroup();
        // Wrapped in std::optional because the group's shortcuts are optional and QCOMPARE wants
        // the same type on both sides.
        QCOMPARE(g.hotkey, std::optional(open));
        QCOMPARE(g.hideHotkey, std::optional(hide));
        QCOMPARE(g.quitHotkey, std::optional(quit));
        // No group's shortcut is offered to the desktop as a candidate.
        for (const AppGroup &e : existing)
            QVERIFY(!desktop.asked.contains(*e.hotkey));
    }

    void addGroupFallsBackWhenTheDesktopCannotTell()
    {
        writeFile({});
        auto store = makeStore();
        FakeDesktopShortcuts desktop;
        desktop.canTell = false;
        store->setDesktopShortcuts(&desktop);
        store->setDefaultExtraModifiers(Hotkey::Control);
        // With no answer from the desktop, the Control set above decides: Super+1, 0x100, becomes
        // 0x1100. The three questions counted below are the open, hide and quit shortcuts of a
        // single set.
        const AppGroup g = store->addGroup();
        QCOMPARE(g.hotkey, std::optional(key(1, 0x1100)));
        QCOMPARE(desktop.asked.size(), 3); // asked once, then the fixed choice
    }

    void useFreeHotkeyReplacesAHeldOne()
    {
        // A group made before the desktop took Ctrl+Super+1 keeps it, failing, until asked.
        writeFile({group("old", key(1, 0x1100), key(1, ctrlOptCmd), key(1, 0x1300)), group("other", key(1, 0x900))});
        // The fake service refuses this pair of key code and mask. It has to be in place before
        // the store is made, since the store registers its shortcuts while it is constructed.
        keys.taken.insert({key(1, 0x1100).keyCode, 0x1100});
        auto store = makeStore();
        const HotkeyTarget open{store->groups().first().id, GroupHotkeyAction::open};
        QVERIFY(store->failedHotkeys().contains(open));
        FakeDesktopShortcuts desktop;
        desktop.holds = FakeDesktopShortcuts::gnome48();
        // Up to here the store knew only that the registration had failed. The choice of a free
        // shortcut below is the step that needs to know what the desktop holds.
        store->setDesktopShortcuts(&desktop);
        const std::optional<Hotkey> chosen = store->useFreeHotkey(open.group, GroupHotkeyAction::open);
        // Super+N and Ctrl+Super+N are held, Alt+Super+1 is the other group's: Alt+Super+2.
        QCOMPARE(chosen, std::optional(key(2, 0x900)));
        QCOMPARE(store->groups().first().hotkey, chosen);
        // The new shortcut is registered and saved within useFreeHotkey, so the failure is gone
        // and the file already has the new value.
        QVERIFY(!store->failedHotkeys().contains(open));
        QCOMPARE(readFile().first().hotkey, chosen);
    }

    void freedDigitIsTakenAgainButTheNameCounts()
    {
        writeFile({group("a", key(1, cmd)), group("b", key(2, cmd)), group("c", key(3, cmd))});
        auto store = makeStore();
        // Two groups remain. The lowest free digit is then 1, while the name goes by the number of
        // groups, 2 + 1, even though the group named c holds Super+3.
        store->removeGroup(store->groups().first().id);
        const AppGroup g = store->addGroup();
        QCOMPARE(g.hotkey, std::optional(key(1, cmd)));
        QCOMPARE(g.name, QStringLiteral("Group 3"));
    }

    void removeMovesTheSelection()
    {
        writeFile({group("a"), group("b"), group("c")});
        auto store = makeStore();
        // The ids are copied first, because removing groups shifts the places in the store's list.
        const auto ids = [&] { QList<QUuid> l; for (const auto &g : store->groups()) l << g.id; return l; }();
        store->setEditorSelection(ids[1]);
        // The selection goes to the group that takes the removed one's place, here c. When the
        // last group goes, it falls back to the one before, a, and with no group left it becomes
        // empty.
        store->removeGroup(ids[1]);
        QCOMPARE(store->editorSelection(), std::optional(ids[2]));
        store->removeGroup(ids[2]);
        QCOMPARE(store->editorSelection(), std::optional(ids[0]));
        store->setExpandedGroupID(ids[0]);
        store->removeGroup(ids[0]);
        QCOMPARE(store->editorSelection(), std::nullopt);
        QCOMPARE(store->expandedGroupID(), std::optional(ids[0])); // left as it was
    }

    void removingAnUnknownIdWritesNothing()
    {
        writeFile({group("a")});
        auto store = makeStore();
        // With the file deleted, a save of any kind would show by the file coming back.
        QVERIFY(QFile::remove(path));
        QSignalSpy changed(store.get(), &GroupStore::groupsChanged);
        store->removeGroup(QUuid::createUuid());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(changed.size(), 0);
    }

    void registersOnlyWhenShortcutsOrOrderChange()
    {
        writeFile({group("a", key(1, cmd)), group("b", key(2, cmd))});
        auto store = makeStore();
        // The constructor has already registered the two shortcuts, so the test counts on from
        // here.
        const qsizetype after = keys.calls.size();
        QList<AppGroup> groups = store->groups();
        groups[0].name = QStringLiteral("renamed");
        groups[1].apps.append(AppItem{});
        // A new name and a new app are saved, but they do not touch the shortcuts, so nothing is
        // registered again.
        store->setGroups(groups);
        QCOMPARE(keys.calls.size(), after);
        QCOMPARE(readFile().first().name, QStringLiteral("renamed"));
        // Swapping leaves each shortcut as it was. It still calls for a new registration, since
        // the order of the groups decides who gets a combination that two of them want.
        std::swap(groups[0], groups[1]);
        store->setGroups(groups);
        QVERIFY(keys.calls.size() > after);
    }

    void failedShortcutsAreReported()
    {
        // Code 19 with Super is digit 2, the shortcut of group c, and the fake service will refuse
        // it.
        keys.taken.insert({19, cmd});
        // Super+1 goes to the first that asks, the open shortcut of a. The quit of the same group
        // and the open shortcut of b come later and fail, while c fails because the service turns
        // it down.
        writeFile({group("a", key(1, cmd), {}, key(1, cmd)), group("b", key(1, cmd)), group("c", key(2, cmd))});
        auto store = makeStore();
        const auto &g = store->groups();
        QCOMPARE(store->failedHotkeys(), (QSet<HotkeyTarget>{{g[0].id, GroupHotkeyAction::quit},
                                                             {g[1].id, GroupHotkeyAction::open},
                                                             {g[2].id, GroupHotkeyAction::open}}));
        QVERIFY(!store->failureReason({g[2].id, GroupHotkeyAction::open}).isEmpty());
    }

    // Stored masks come from a file anyone can edit: a bit Ostrel does not know must not
    // turn into a grab of fewer modifiers, down to the bare key.
    void modifierMasksFromTheFile_data()
    {
        QTest::addColumn<int>("keyCode");
        // Wider than an int because one row has the top bit of a 32-bit mask set, and 0x80000100
        // would not fit a signed 32-bit number.
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("problem"); // empty: registered
        // The beginning of the expected message, not all of it: the test compares with startsWith,
        // which also lets the empty text of a registered row pass.
        const QString unknown = QStringLiteral("modifier bits");
        const QString bare = QStringLiteral("a key other than F1-F20 needs Ctrl, Alt or Super");
        QTest::newRow("Super") << 0 << qint64(0x100) << QString();
        // 0x1b00 is 0x100 + 0x200 + 0x800 + 0x1000, every bit the store knows.
        QTest::newRow("all four") << 0 << qint64(0x1b00) << QString();
        QTest::newRow("Ctrl+Shift") << 0 << qint64(0x1200) << QString();
        // 1024 is 0x400, which is none of the four known bits.
        QTest::newRow("1024 on A") << 0 << qint64(1024) << unknown;
        // 0x500 is Super plus the unknown 0x400. Ignoring the unknown bit would leave a working
        // Super shortcut that the file never asked for, so the whole mask is refused.
        QTest::newRow("Super and 1024") << 0 << qint64(0x500) << unknown;
        QTest::newRow("an event flag, not a mask bit") << 0 << qint64(0x100000) << unknown;
        QTest::newRow("top bit with Super") << 0 << qint64(0x80000100) << unknown;
        QTest::newRow("none on A") << 0 << qint64(0) << bare;
        // Shift does not count as enough: a grab of Shift with a letter would take the capital
        // letter away from ordinary typing.
        QTest::newRow("Shift alone on A") << 0 << qint64(0x200) << bare;
        QTest::newRow("none on Space") << 49 << qint64(0) << bare;
        // A function key may stand alone or with Shift, since it types no text. An unknown bit is
        // refused on it just the same, as the last row shows.
        QTest::newRow("none on F5") << 96 << qint64(0) << QString();
        QTest::newRow("Shift on F20") << 90 << qint64(0x200) << QString();
        QTest::newRow("unknown bit on F5") << 96 << qint64(0x2) << unknown;
    }
    void modifierMasksFromTheFile()
    {
        QFETCH(int, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(QString, problem);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written as text and not through GroupsFile::encode, as another program might write it.
        // The key text is A in every row; the key code in the number is what decides.
        f.write(QStringLiteral(R"([{"apps": [], "hotkey": {"key": "A", "keyCode": %1, "modifiers": %2},
                                   "id": "11111111-1111-4111-8111-111111111111", "name": "a"}])")
                    .arg(keyCode).arg(modifiers).toUtf8());
        f.close();
        auto store = makeStore();
        QCOMPARE(store->groups().size(), 1);
        QCOMPARE(store->groups().first().hotkey->modifiers, quint32(modifiers)); // kept as stored
        // Failures are looked up by group id and action, so the same group can fail with one
        // shortcut and work with another.
        const HotkeyTarget open{store->groups().first().id, GroupHotkeyAction::open};
        QCOMPARE(store->failedHotkeys().contains(open), !problem.isEmpty());
        QCOMPARE(keys.calls.size(), problem.isEmpty() ? 1 : 0); // never offered to the desktop
        QVERIFY2(store->failureReason(open).startsWith(problem), qPrintable(store->failureReason(open)));
    }

    void clashNamesTheHolder()
    {
        // The three shortcuts have the same code and mask and differ only in their text. The text
        // does not make them different for registration: the first one gets the combination and
        // the other two report it as the holder.
        writeFile({group("Work", key(1, cmd), Hotkey{18, cmd, QStringLiteral("&")}),
                   group("Play", Hotkey{18, cmd, QStringLiteral("&")})});
        auto store = makeStore();
        const auto &g = store->groups();
        QCOMPARE(store->failedHotkeys(),
                 (QSet<HotkeyTarget>{{g[0].id, GroupHotkeyAction::hide}, {g[1].id, GroupHotkeyAction::open}}));
        QCOMPARE(store->failureReason({g[0].id, GroupHotkeyAction::hide}), QStringLiteral("used by Work's open shortcut"));
        QCOMPARE(store->failureReason({g[1].id, GroupHotkeyAction::open}), QStringLiteral("used by Work's open shortcut"));
        // A clash among Ostrel's own groups is settled before the service is asked, so it hears of
        // one shortcut only.
        QCOMPARE(keys.calls.size(), 1);
    }

    void firePassesTheGroupToTheHandler()
    {
        writeFile({group("a", key(1, cmd), key(1, optCmd)), group("b", key(2, cmd))});
        auto store = makeStore();
        QList<std::pair<GroupHotkeyAction, QString>> actions;
        store->setActionHandler([&](GroupHotkeyAction a, const AppGroup &g) { actions.append({a, g.name}); });
        // Code 18 with Alt+Super is the hide shortcut of a, so the handler has to be told the
        // action as well as the group.
        QVERIFY(keys.press(18, optCmd));
        QVERIFY(keys.press(19, cmd));
        // Runs the event loop until both actions have arrived, so the handler need not be called
        // within press() itself.
        QTRY_COMPARE(actions.size(), 2);
        QCOMPARE(actions[0], std::pair(GroupHotkeyAction::hide, QStringLiteral("a")));
        QCOMPARE(actions[1], std::pair(GroupHotkeyAction::open, QStringLiteral("b")));
    }

    void suspendedChangesAreSavedNotRegistered()
    {
        writeFile({group("a", key(1, cmd))});
        auto store = makeStore();
        store->setHotkeysSuspended(true);
        // Clears what the constructor registered, so that the fake service stays empty unless
        // setGroups registers something in spite of the suspension.
        HotkeyManager::shared().unregisterAll();
        QList<AppGroup> groups = store->groups();
        groups[0].hotkey = key(5, cmd);
        store->setGroups(groups);
        QCOMPARE(readFile().first().hotkey, std::optional(key(5, cmd)));
        QVERIFY(keys.live.isEmpty());
        store->setHotkeysSuspended(false);
        // Registers from the current list, so the shortcut changed in the meantime, Super+5 with
        // code 23, is the one that goes live.
        store->applyHotkeys();
        QCOMPARE(keys.live.values(), (QList<FakeGlobalKeyService::Combo>{{23, cmd}}));
    }

    void bindingOutlivesItsGroup()
    {
        writeFile({group("a"), group("b")});
        auto store = makeStore();
        const AppGroup b = store->groups()[1];
        // The accessor finds its group by id, so it can be held while the list changes. An id that
        // no group has gives no accessor.
        const auto binding = store->binding(b.id);
        QVERIFY(binding);
        QVERIFY(!store->binding(QUuid::createUuid()));
        AppGroup edited = binding->get();
        edited.name = QStringLiteral("edited");
        binding->set(edited);
        QCOMPARE(store->groups()[1].name, QStringLiteral("edited"));
        store->removeGroup(b.id);
        QCOMPARE(binding->get(), b); // the copy taken when the accessor was made
        // Writing through the accessor once its group is removed must not bring the group back.
        binding->set(edited);
        QCOMPARE(store->groups().size(), 1);
    }

    void migrations_data()
    {
        // The value of the first migration flag. The second is false in every row, so the quit
        // fallback is due each time.
        QTest::addColumn<bool>("flag1");
        QTest::addColumn<QList<AppGroup>>("before");
        QTest::addColumn<QList<AppGroup>>("after");

        const AppGroup seven = group("7", key(7, cmd));
        const AppGroup other = group("o", key(7, optCmd));
        // The hide default Alt+Super+7 is added even though group o opens with it: the first
        // migration does not look at what other groups use.
        QTest::newRow("defaults even when taken elsewhere")
            << false << QList<AppGroup>{seven, other}
            << QList<AppGroup>{group("7", key(7, cmd), key(7, optCmd), key(7, shiftCmd)), other};
        // None of these opens with Super and a digit from 1 to 9: the first has Alt as well, the
        // second is digit 0, and the third is a letter.
        const QList<AppGroup> untouched{group("a", key(2, optCmd)), group("b", Hotkey{29, cmd, "0"}),
                                        group("c", Hotkey{0, cmd, "A"})};
        QTest::newRow("only command digits") << false << untouched << untouched;
        // The first migration has been done, so the fallback alone is at work and fills in the
        // missing quit of digit 4 as Ctrl+Alt+Super.
        QTest::newRow("quit fallback after the first migration")
            << true << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd))}
            << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd), key(4, ctrlOptCmd))};
        // Unlike the first migration, the fallback looks at the other groups. Ctrl+Alt+Super+4
        // opens x, so the quit shortcut stays empty.
        QTest::newRow("quit fallback skips a used combination")
            << true << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd)), group("x", key(4, ctrlOptCmd))}
            << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd)), group("x", key(4, ctrlOptCmd))};
        // Both migrations are due in one start. The first sets the quit of 4 to Ctrl+Alt+Super,
        // and the second then finds nothing left to add.
        QTest::newRow("first migration already gave the fallback")
            << false << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd))}
            << QList<AppGroup>{group("4", key(4, cmd), key(4, optCmd), key(4, ctrlOptCmd))};
    }
    void migrations()
    {
        QFETCH(bool, flag1);
        QFETCH(QList<AppGroup>, before);
        QFETCH(QList<AppGroup>, after);
        // Ids are random per row; compare with the stored ids.
        writeFile(before);
        for (qsizetype i = 0; i < after.size(); ++i)
            after[i].id = before[i].id;
        setFlags(flag1, false);
        auto store = makeStore();
        // The list in memory and the file must both hold the migrated groups, so the result is
        // saved during loading.
        QCOMPARE(store->groups(), after);
        QCOMPARE(readFile(), after);
    }

    // A migration whose result could not be saved runs again at the next start.
    void migrationRetriedAfterAFailedSave()
    {
        const QString savable = path;
        // A name of 250 bytes still fits the usual limit of 255, so the file itself can be written
        // and read. A name with a suffix such as the temporary file gets is too long, and the save
        // fails.
        path = dir->filePath(QString(250, u'g')); // no room in the name for the temporary file beside it
        writeFile({group("7", key(7, cmd))});
        setFlags(false, false);
        {
            auto store = makeStore();
            QVERIFY(!store->lastSaveError().isEmpty());
            // The migrated shortcuts are in use in memory although they could not be saved.
            QCOMPARE(store->groups().first().hideHotkey, key(7, optCmd));
        }
        // The flag stays false because it would otherwise claim a migration that the file does not
        // contain, and the next start would not repeat it.
        QVERIFY(!AppPaths::openSettings()->value(QStringLiteral("didAddHideQuitDefaults")).toBool());

        QVERIFY(QFile::copy(path, savable)); // the same file where it can be saved
        path = savable;
        // The first store is gone by now, since its block has ended, so this one is a true second
        // start on the unmigrated file.
        auto store = makeStore();
        QVERIFY(store->lastSaveError().isEmpty());
        QCOMPARE(readFile(), store->groups());
        QCOMPARE(readFile().first().hideHotkey, key(7, optCmd));
        QVERIFY(AppPaths::openSettings()->value(QStringLiteral("didAddHideQuitDefaults")).toBool());
        QVERIFY(AppPaths::openSettings()->value(QStringLiteral("didAddQuitFallback345")).toBool());
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("truncated") << QByteArray("[{\"id\":\"6BA7B810") << false;
        QTest::newRow("wrong type") << QByteArray("{\"groups\":[]}") << false;
        QTest::newRow("key code 2^32")
            << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\",\"apps\":[],"
                          "\"hotkey\":{\"key\":\"1\",\"keyCode\":4294967296,\"modifiers\":256}}]") << false;
        QTest::newRow("bad uuid") << QByteArray("[{\"id\":\"nope\",\"name\":\"W\",\"apps\":[]}]") << false;
        // The length is passed because the text contains a NUL, at which a plain C string would
        // end. All 70 bytes up to the closing bracket count, so a longer or shorter text needs a
        // new number.
        QTest::newRow("NUL in a name")
            << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\0x\",\"apps\":[]}]", 70) << false;
        QTest::newRow("raw control character")
            << QByteArray("[{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"name\":\"W\x01\",\"apps\":[]}]") << false;
        // An empty file is a damaged one, not a list without groups. Only a missing file is taken
        // as a first start.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("folder") << QByteArray() << true;
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, asFolder);
        if (asFolder) {
            // Makes a folder at the groups path itself, with another inside it by which it can be
            // recognised afterwards.
            QVERIFY(QDir().mkpath(path + QLatin1String("/inside")));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        auto store = makeStore();
        QVERIFY(store->groups().isEmpty());
        QVERIFY(QFileInfo(path).isDir() == asFolder); // untouched until something is saved
        // The store began empty, so a plain save would replace what the user had. The old contents
        // are moved aside first, whether they are a file or a folder.
        store->addGroup();
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::AllEntries);
        QCOMPARE(aside.size(), 1);
        const QString kept = QFileInfo(path).absolutePath() + u'/' + aside.first();
        if (asFolder) {
            QVERIFY(QFileInfo::exists(kept + QLatin1String("/inside")));
        } else {
            // The bytes kept aside have to be the original ones, unchanged, so that they can still
            // be repaired by hand.
            QFile f(kept);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), contents);
        }
        // The new file holds the one group added above, and nothing of the unreadable contents.
        QCOMPARE(readFile().size(), 1);
        store->addGroup(); // kept once, not again
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::AllEntries).size(), 1);
    }

    void failedSaveKeepsTheListAndTriesAgain()
    {
        writeFile({group("a")});
        auto store = makeStore();
        QDir folder(QFileInfo(path).absolutePath());
        QVERIFY(folder.removeRecursively()); // a vanished folder fails the save, even for root
        store->addGroup();
        QCOMPARE(store->groups().size(), 2);
        QVERIFY(!store->lastSaveError().isEmpty());
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // A save writes the whole list, so the group added while the folder was missing is written
        // now as well: a and the two added ones make 3.
        store->addGroup();
        QVERIFY(store->lastSaveError().isEmpty());
        QCOMPARE(readFile().size(), 3);
    }

    // Every link of a chain stays a link; only the real file at its end is replaced.
    void savingFollowsSymlinks_data()
    {
        QTest::addColumn<QStringList>("links"); // from the groups path on, each pointing at the next
        QTest::addColumn<bool>("relative");
        QTest::newRow("one link") << QStringList{} << false;
        QTest::newRow("chain of two") << QStringList{QStringLiteral("link2")} << false;
        QTest::newRow("chain of three, relative") << QStringList{QStringLiteral("link2"), QStringLiteral("sub/link3")} << true;
    }
    void savingFollowsSymlinks()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, relative);
        QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("sub"))));
        const QString real = dir->filePath(QStringLiteral("dotfiles-groups.json"));
        // Written at the groups path and then renamed, which leaves the path free for the first
        // link.
        writeFile({group("a")});
        QVERIFY(QFile::rename(path, real));
        // The chain runs from the groups path over the extra links to the real file, and each
        // entry is made to point at the next. In the last row it has four entries and so three
        // links.
        QStringList chain{path};
        for (const QString &l : links)
            chain << dir->filePath(l);
        chain << real;
        for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
            // A relative target counts from the folder the link lies in, not from the current
            // folder. The groups path lies in a folder below dir, so its target comes out as
            // ../link2.
            const QString target = relative ? QFileInfo(chain[i]).absoluteDir().relativeFilePath(chain[i + 1]) : chain[i + 1];
            QVERIFY(QFile::link(target, chain[i]));
        }
        auto store = makeStore();
        QCOMPARE(store->groups().size(), 1);
        store->addGroup();
        QVERIFY(store->lastSaveError().isEmpty());
        // The last entry is left out because it is the real file. If a save renamed its temporary
        // file over a link, that link would fail here.
        for (qsizetype i = 0; i + 1 < chain.size(); ++i)
            QVERIFY2(QFileInfo(chain[i]).isSymLink(), qPrintable(chain[i]));
        QFile f(real);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(GroupsFile::decode(f.readAll())->size(), 2);
        // The real file lies directly in dir, so a temporary file left beside it would be found
        // here.
        QVERIFY(QDir(dir->path()).entryList({QStringLiteral("*.ostrel-*")}, QDir::Files).isEmpty());
    }

    void aLinkLoopIsUnreadableAndKeptAside()
    {
        // The two links point at each other, so following them never reaches a file and opening
        // the path fails.
        QVERIFY(QFile::link(path + QLatin1String(".b"), path));
        QVERIFY(QFile::link(path, path + QLatin1String(".b")));
        auto store = makeStore();
        QVERIFY(store->groups().isEmpty());
        store->addGroup();
        QVERIFY(store->lastSaveError().isEmpty());
        // A loop has no file at its end that could be replaced, so here the link itself gives way
        // to a regular file.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readFile().size(), 1);
    }

    // A FIFO (or a device) at the path would block a plain open for ever.
    void aFifoIsUnreadableAndKeptAside()
    {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        auto store = makeStore();
        QVERIFY(store->groups().isEmpty());
        store->addGroup();
        QVERIFY(store->lastSaveError().isEmpty());
        // readFile opens the path without any precaution, so by now it has to be a regular file.
        QCOMPARE(readFile().size(), 1);
        // QDir lists a FIFO only when the System filter is given; without it the list would be
        // empty.
        const QFileInfoList aside = QDir(QFileInfo(path).absolutePath())
                                        .entryInfoList({QStringLiteral("groups.json.unreadable-*")}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        // What was set aside is the FIFO itself and not a copy of its contents.
        QVERIFY(!aside.first().isFile());
    }

    void duplicateIDsGetFreshOnes()
    {
        AppGroup a = group("a"), b = group("b"), c = group("c");
        b.id = a.id;
        c.id = a.id;
        writeFile({a, b, c});
        auto store = makeStore();
        const QList<AppGroup> groups = store->groups();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].id, a.id); // the first keeps its id
        // A set drops repeated values, so a size of 3 means that no two of the ids are equal.
        QCOMPARE(QSet<QUuid>({groups[0].id, groups[1].id, groups[2].id}).size(), 3);
        QCOMPARE(groups[1].name, QStringLiteral("b"));
        QCOMPARE(readFile(), groups);
        // The same file read again names the copies alike: an outside change made to it
        // still matches Ostrel's groups.
        writeFile({a, b, c});
        // Random ids for the copies would differ between the two loads, and this comparison would
        // fail.
        QCOMPARE(makeStore()->groups(), groups);
        // Selecting and deleting the copy hits the copy.
        store->removeGroup(groups[1].id);
        QCOMPARE(store->groups().size(), 2);
        QCOMPARE(store->groups()[0].name, QStringLiteral("a"));
        QCOMPARE(store->groups()[1].name, QStringLiteral("c"));
    }

    // Only what a cut-off save of Ostrel's left is removed: the user's own files beside the
    // groups file stay, whatever their names, and so does a save under way in another Ostrel.
    void leftoverTempFilesAreRemovedAtStart()
    {
        writeFile({group("a")});
        const QString folder = QFileInfo(path).absolutePath();
        QProcess gone;
        // A command that ends at once, started to get the number of a process that no longer runs.
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        // Read before the wait for the end, since QProcess gives 0 once the process is no longer
        // running.
        const QString deadPid = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished());
        const QString ownPid = QString::number(QCoreApplication::applicationPid());
        // Both names follow the full pattern: the groups file name, .ostrel-, a process number, a
        // dash and six letters or digits. The second bears the number of this very process, but no
        // store exists yet, so no save of its own can be under way.
        const QStringList leftovers{QStringLiteral("groups.json.ostrel-") + deadPid + QStringLiteral("-Ab3dE9"),
                                    QStringLiteral("groups.json.ostrel-") + ownPid + QStringLiteral("-zzzzzz")};
        // Most of these miss the pattern in one point: a suffix of five or seven characters, no
        // process number, one that is not a number, another file name, a letter outside ASCII.
        // They all carry the mark set below, so it is the name or the living process that keeps
        // them.
        const QStringList kept{QStringLiteral("groups.json.unreadable-20260101T000000Z"), QStringLiteral("groups.json.Ab3dE9"),
                               QStringLiteral("groups.json.backup"), QStringLiteral("groups.json.before"),
                               QStringLiteral("groups.json.zzzzzz"), QStringLiteral("groups.json.ostrel-1-Ab3dE9"), // pid 1 lives
                               QStringLiteral("groups.json.ostrel-") + deadPid + QStringLiteral("-Ab3dE"),
                               QStringLiteral("groups.json.ostrel-") + deadPid + QStringLiteral("-Ab3dE9x"),
                               QStringLiteral("groups.json.ostrel--Ab3dE9"), QStringLiteral("groups.json.ostrel-x1-Ab3dE9"),
                               QStringLiteral("other.json.ostrel-") + deadPid + QStringLiteral("-Ab3dE9"),
                               QStringLiteral("groups.json.ostrel-") + deadPid + QStringLiteral("-Ab3dÉ9")};
        // Named like Ostrel's own, but without the mark Ostrel puts on its files.
        const QString unmarked = QStringLiteral("groups.json.ostrel-") + deadPid + QStringLiteral("-Unmark");
        for (const QString &name : leftovers + kept + QStringList{unmarked}) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (name != unmarked)
                ::setxattr(QFile::encodeName(f.fileName()).constData(), "user.ostrel", "temporary", 9, 0);
        }
        // The removal happens while the store is constructed, so the files can be checked at once.
        auto store = makeStore();
        QVERIFY(QFileInfo::exists(folder + u'/' + unmarked));
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(folder + u'/' + name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(folder + u'/' + name), qPrintable(name));
    }

    // The user hears of a failed save, the changes stay, and they reach the disk once it
    // takes them again, without another change.
    void failedSaveIsToldAndRetried()
    {
        writeFile({group("a")});
        auto store = makeStore();
        // Counts changes of the save state, not saves: one signal when saving starts to fail and
        // one when it works again.
        QSignalSpy state(store.get(), &GroupStore::saveStateChanged);
        QDir folder(QFileInfo(path).absolutePath());
        QVERIFY(folder.removeRecursively());
        store->addGroup();
        QCOMPARE(state.size(), 1);
        QVERIFY(store->saveNotice().contains(QStringLiteral("changes are kept")));
        store->addGroup(); // still failing: said once
        QCOMPARE(state.size(), 1);
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // Nothing is changed after the folder is back, so the signal can only come from the store
        // trying again by itself. The wait allows ten seconds for that.
        QVERIFY(state.wait(10000));
        QVERIFY(store->saveNotice().isEmpty());
        // Group a and both groups added while saving failed.
        QCOMPARE(readFile().size(), 3);
    }

    void atQuitUnsavedGroupsGoToARescueFile()
    {
        QTemporaryDir state;
        // Sends the rescue file to a temporary folder in place of the user's own state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        writeFile({group("a")});
        auto store = makeStore();
        QVERIFY(!store->saveAtQuit()); // nothing pending, nothing written
        QDir folder(QFileInfo(path).absolutePath());
        QVERIFY(folder.removeRecursively());
        store->addGroup();
        // Returns the path of the rescue file, or nothing when none was needed.
        const std::optional<QString> rescued = store->saveAtQuit();
        // Put back before the result is checked, because a failing check leaves the test at once
        // and the variable would stay set for the tests after it.
        qunsetenv("XDG_STATE_HOME");
        QVERIFY(rescued);
        QVERIFY2(rescued->startsWith(state.path() + QLatin1String("/Tavrin/groups.json.unsaved-")), qPrintable(*rescued));
        QFile f(*rescued);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The rescue file is a complete groups file: it decodes to the same list the store holds,
        // ids included.
        QCOMPARE(GroupsFile::decode(f.readAll()), std::optional(store->groups()));
    }

    void atQuitASaveThatWorksAgainNeedsNoRescue()
    {
        writeFile({group("a")});
        auto store = makeStore();
        QDir folder(QFileInfo(path).absolutePath());
        QVERIFY(folder.removeRecursively());
        store->addGroup();
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // The normal save is tried first. An empty result can mean that nothing was pending or
        // that this save worked, so the file is read below to tell the two apart.
        QVERIFY(!store->saveAtQuit());
        QVERIFY(store->lastSaveError().isEmpty());
        QCOMPARE(readFile().size(), 2);
    }

    // Another program (or the user's text editor) changes the file while Ostrel runs: a
    // good change is taken in and survives Ostrel's next save; a bad one is kept aside.
    void outsideChangeIsLoaded_data()
    {
        QTest::addColumn<bool>("inPlace"); // written into the same file, not renamed over it
        QTest::newRow("renamed over") << false;
        QTest::newRow("written in place") << true;
    }
    void outsideChangeIsLoaded()
    {
        // The two ways look different to a file watcher: a write changes the file that is being
        // watched, while a rename puts another file in its place, and a watch on the old one alone
        // would miss later changes.
        QFETCH(bool, inPlace);
        writeFile({group("a")});
        auto store = makeStore();
        QSignalSpy changed(store.get(), &GroupStore::groupsChanged);
        // The first group is taken from the store with its id, as an editor that leaves it alone
        // would write it.
        const QList<AppGroup> outside{store->groups().first(), group("from outside")};
        if (inPlace) {
            writeFile(outside);
        } else {
            // Written beside the groups file, so that the rename stays within one file system.
            QFile f(path + QLatin1String(".new"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(GroupsFile::encode(outside));
            // Closing writes out what QFile still holds in its buffer; after the rename the file
            // must be complete.
            f.close();
            // The system call replaces an existing file in one step, whereas QFile::rename refuses
            // when the target exists.
            QVERIFY(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(store->groups(), outside, 10000);
        QVERIFY(changed.size() >= 1);
        // The next save starts from the list that was taken in, so the file ends with a, the
        // outside group and the new one.
        store->addGroup();
        const QList<AppGroup> onDisk = readFile();
        QCOMPARE(onDisk.size(), 3);
        QCOMPARE(onDisk[1].name, QStringLiteral("from outside"));
    }

    void ownSavesAreNotReloaded()
    {
        writeFile({group("a")});
        auto store = makeStore();
        QSignalSpy changed(store.get(), &GroupStore::groupsChanged);
        store->addGroup();
        store->addGroup();
        QCOMPARE(changed.size(), 2);
        // Gives the watcher time to notice the two saves. Taking them for outside changes would
        // load the file again and could send a third signal.
        QTest::qWait(1000);
        QCOMPARE(changed.size(), 2);
    }

    void badOutsideChangeIsKeptAside()
    {
        writeFile({group("a")});
        auto store = makeStore();
        const QList<AppGroup> mine = store->groups();
        {
            // The block closes the file, so the broken text has reached it before the test begins
            // to wait.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[{\"broken\"");
        }
        const QString folder = QFileInfo(path).absolutePath();
        // No change is made in the store; noticing the broken file is enough to have it set aside.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::Files).size(), 1, 10000);
        QCOMPARE(store->groups(), mine);
        // Ostrel's own list is written back to the path, perhaps a moment after the file was set
        // aside, so this check waits as well.
        QTRY_COMPARE(readFile(), mine);
        QFile aside(folder + u'/' + QDir(folder).entryList({QStringLiteral("groups.json.unreadable-*")}, QDir::Files).first());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("[{\"broken\""));
    }

    // A link at the groups path stays a link when what it points to cannot be read: that file
    // is kept aside and written anew, so later fixes through the link still count.
    void unreadableFileBehindALinkIsKeptAsideAndTheLinkStays()
    {
        const QString real = dir->filePath(QStringLiteral("dotfiles-groups.json"));
        {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[{\"broken\"");
        }
        // The link is in place before the store is made, so the broken text is found during
        // loading.
        QVERIFY(QFile::link(real, path));
        auto store = makeStore();
        store->addGroup();
        QVERIFY(store->lastSaveError().isEmpty());
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), real);
        // The file set aside lies beside the real file and bears its name, not beside the link.
        const QStringList aside = QDir(dir->path()).entryList({QStringLiteral("dotfiles-groups.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(dir->filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("[{\"broken\""));
        QCOMPARE(readFile().size(), 1);
        // A fix made through the link afterwards is taken in.
        writeFile({store->groups().first(), group("fixed")});
        // writeFile opened the path through the link, so the change was made in the real file, in
        // another folder than the link. It has to be noticed there too.
        QTRY_COMPARE_WITH_TIMEOUT(store->groups().size(), 2, 10000);
        QVERIFY(QFileInfo(path).isSymLink());
    }

    // An outside change that Ostrel has not read yet when it saves its own (the editor a
    // moment after a script, two scripts one after the other) is merged, never overwritten.
    void outsideChangeJustBeforeOwnSaveIsKept_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("sameGroup"); // both sides change group "a"
        QTest::newRow("renamed over") << false << false;
        QTest::newRow("written in place") << true << false;
        QTest::newRow("both change one group: outside wins") << false << true;
    }
    void outsideChangeJustBeforeOwnSaveIsKept()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, sameGroup);
        // Whether the watcher or the store's own save comes first is a matter of timing, so the
        // case is repeated, each round with a new store.
        for (int round = 0; round < 20; ++round) {
            writeFile({group("a"), group("b")});
            auto store = makeStore();
            QList<AppGroup> outside = store->groups();
            // The outside change renames a and adds a group at the end; b stays as it was.
            outside[0].name = QStringLiteral("a from outside");
            outside.append(group("c from outside"));
            const QByteArray bytes = GroupsFile::encode(outside);
            if (inPlace) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes);
            } else {
                QFile f(path + QLatin1String(".new"));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
                f.close();
                QVERIFY(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
            }
            // At once, before the watcher's settle time: the editor's change.
            QList<AppGroup> mine = store->groups();
            mine[sameGroup ? 0 : 1].name = QStringLiteral("mine");
            mine.append(group("d mine"));
            // The save has to find that the file is no longer the one last read and merge: base a,
            // b with the outside list and this one gives a from outside, mine, c from outside, d
            // mine.
            store->setGroups(mine);
            QStringList names;
            for (const AppGroup &g : readFile())
                names << g.name;
            // The order is that of the outside list with Ostrel's new group after it. Where both
            // changed a, the outside name stands and b keeps its own.
            const QStringList expected{QStringLiteral("a from outside"), sameGroup ? QStringLiteral("b") : QStringLiteral("mine"),
                                       QStringLiteral("c from outside"), QStringLiteral("d mine")};
            // Joined into one text, so that a failure prints both lists in full.
            QCOMPARE(names.join(u','), expected.join(u','));
            // The merged list must also be in memory. If it were only on disk, the next save would
            // drop the outside groups again.
            QCOMPARE(store->groups(), readFile());
            if (round == 19) {
                QTest::qWait(500); // the watcher then finds Ostrel's own save
                QCOMPARE(store->groups(), readFile());
            }
        }
    }

    void mergeTakesBothSides_data()
    {
        // Groups are letters; a trailing ' marks a changed group. Base, ours, theirs, merged.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("merged");
        QTest::newRow("nothing changed") << "abc" << "abc" << "abc" << "abc";
        QTest::newRow("only ours") << "abc" << "ab'cd" << "abc" << "ab'cd";
        // Theirs changes a, removes b and adds x. Ours has not touched any of them, so the result
        // is theirs as it stands.
        QTest::newRow("only theirs") << "abc" << "abc" << "a'cx" << "a'cx";
        // Each new group follows the one it had before it: t comes after a, and o after b.
        QTest::newRow("each adds one") << "ab" << "abo" << "atb" << "atbo";
        QTest::newRow("each changes another") << "abc" << "a'bc" << "abc'" << "a'bc'";
        // The two marks stand for two different changes to b, so the result shows whose was kept.
        QTest::newRow("both change one: theirs wins") << "abc" << "ab'c" << "ab\"c" << "ab\"c";
        // In this row and the next the two sides disagree over whether b stays, and theirs decides
        // both times: its removal beats our change, and its change beats our removal.
        QTest::newRow("ours changes, theirs removes") << "abc" << "ab'c" << "ac" << "ac";
        QTest::newRow("ours removes, theirs changes") << "abc" << "ac" << "ab'c" << "ab'c";
        QTest::newRow("both remove") << "abc" << "ac" << "ac" << "ac";
        // The place and the contents are merged apart: the order is ours, and the change to b is
        // theirs.
        QTest::newRow("ours moves") << "abc" << "cab" << "ab'c" << "cab'";
        // Theirs has a new order, c b a, and x goes in behind b, its neighbour in ours.
        QTest::newRow("theirs moves, ours adds after b") << "abc" << "abxc" << "cba" << "cbxa";
        // The new group has none before it in ours, so it goes to the front.
        QTest::newRow("ours adds first") << "ab" << "xab" << "ab'" << "xab'";
        // With an empty base both groups are new, and theirs comes first.
        QTest::newRow("from nothing") << "" << "o" << "t" << "to";
    }
    void mergeTakesBothSides()
    {
        QFETCH(QString, base);
        QFETCH(QString, ours);
        QFETCH(QString, theirs);
        QFETCH(QString, merged);
        // Each letter is one group with an id of its own; its marks are changes to its name.
        QHash<QChar, QUuid> ids;
        // Turns a text into groups: ab' gives a group named a and one named b'. A mark belongs to
        // the letter before it, so a text must not begin with one, as there would be no last group
        // to extend.
        const auto parse = [&ids](const QString &text) {
            QList<AppGroup> out;
            for (const QChar c : text) {
                if (c == u'\'' || c == u'"') {
                    out.last().name += c;
                    continue;
                }
                AppGroup g = group(QString(c));
                // A letter gets its id when it first appears and keeps it in all three texts. That
                // is what makes b in ours and b in theirs the same group, whatever marks they
                // carry.
                g.id = ids.contains(c) ? ids[c] : (ids[c] = QUuid::createUuid());
                out.append(g);
            }
            return out;
        };
        const QList<AppGroup> b = parse(base), o = parse(ours), t = parse(theirs);
        QString got;
        // The names already contain the marks, so stringing them together gives the same notation
        // as the merged column.
        for (const AppGroup &g : GroupMerge::merge(b, o, t))
            got += g.name;
        QCOMPARE(got, merged);
    }
};

// The QCoreApplication set up here provides the event loop that the waiting tests depend on for
// retries and for noticing outside changes.
QTEST_GUILESS_MAIN(TestGroupStore)
#include "tst_groupstore.moc"
