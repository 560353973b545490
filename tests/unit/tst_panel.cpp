/*
 * Drives the tray panel and its parts against a fake workspace, a fake hotkey service and a group
 * store in a temporary folder. Most tests fill the store, build a MenuPanel over it and the
 * running apps tracker, then act by mouse, key or signal and read the result from widgets, the
 * accessibility tree or the store. Changes to the store or to running apps make the panel build
 * its list anew, so rows and cards are looked up again after such a step. Later tests cover icon
 * lookup, sizes and fonts, placement on screen, the controller's open and close cycle and the tray
 * menu.
 */
#include "Fakes.h"
#include "AccessibleTree.h"
#include "Contrast.h"
#include "ReadingOrder.h"
#include "FakeLoginItem.h"
#include "FakeWorkspace.h"
#include "TestSettings.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "panel/AppIconButton.h"
#include "panel/AppIconStrip.h"
#include "panel/CappedHeight.h"
#include "panel/CollapsedGroupRow.h"
#include "panel/ExpandedGroupCard.h"
#include "panel/MenuPanel.h"
#include "panel/PanelPlacement.h"
#include "panel/StatusPanel.h"
#include "panel/StatusPanelController.h"
#include "panel/TrayMenu.h"
#include "style/AppIcons.h"
#include "style/ClickArea.h"
#include "style/ProgressBar.h"
#include "style/ShortcutPill.h"
#include "style/Rule.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QFileInfo>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The id serves as name too, and the path leads nowhere, so an app counts as installed only if the
// fake workspace lists it. In profileNames a nullopt is a launch without a profile name, while an
// empty string is a profile whose name is empty.
AppItem app(const QString &id, QList<std::optional<QString>> profileNames = {})
{
    AppItem a;
    a.bundleID = id;
    a.name = id;
    a.path = QStringLiteral("/nowhere/%1.desktop").arg(id);
    for (const auto &name : profileNames) {
        ProfileLaunch l;
        l.profileName = name;
        a.profileLaunches.append(l);
    }
    return a;
}

AppGroup group(const QString &name, QList<AppItem> apps = {})
{
    AppGroup g;
    g.name = name;
    g.apps = std::move(apps);
    return g;
}

/// The list's entries in order: "row", "rule", "card", and "gap6" for the card's padding.
QStringList describe(QWidget *list)
{
    QStringList out;
    // A null list, or one without a layout, gives an empty description. A rule that is not strong
    // comes out as "hairline", so it cannot pass for the full rule between two rows.
    QLayout *layout = list ? list->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            if (qobject_cast<CollapsedGroupRow *>(w))
                out << QStringLiteral("row");
            else if (qobject_cast<ExpandedGroupCard *>(w))
                out << QStringLiteral("card");
            else if (auto *rule = qobject_cast<Rule *>(w))
                out << (rule->strong() ? QStringLiteral("rule") : QStringLiteral("hairline"));
        } else if (QSpacerItem *s = item->spacerItem(); s && s->sizeHint().height() > 0) {
            // The height is part of the word, so a gap of another size fails the comparison;
            // spacers of height 0 are passed over.
            out << QStringLiteral("gap%1").arg(s->sizeHint().height());
        }
    }
    return out;
}

// Writes a menu as plain strings: "---" for a separator and " (off)" behind a disabled entry, so
// one comparison covers order, wording and state.
QStringList menuEntries(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

} // namespace

// The hotkey service lasts for the whole class because the shared manager keeps pointing to it.
// The folder, workspace, tracker and store are made anew for each test, so what a test changes in
// the service itself has to be undone by that test.
class TestPanel : public QObject
{
    Q_OBJECT
    FakeGlobalKeyService keys;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeWorkspace> ws;
    std::unique_ptr<RunningApps> running;
    std::unique_ptr<GroupStore> store;

    // Adds the app to the fake and then emits the launch signal by hand, which is how the tracker
    // and an open panel hear of it. Tests call it before building a view to set the starting
    // state, or afterwards to check that the view follows.
    void launch(const QString &id, bool hidden = false)
    {
        const RunningApplication a = ws->add(id, hidden);
        Q_EMIT ws->didLaunchApplication(a);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        markShortcutMigrationsDone();
        ws = std::make_unique<FakeWorkspace>();
        // The fake must be in place before the tracker and the store are made, and before any view
        // asks the workspace for something.
        Workspace::setService(ws.get());
        running = std::make_unique<RunningApps>(ws.get());
        store = std::make_unique<GroupStore>(dir->filePath(QStringLiteral("groups.json")), &HotkeyManager::shared());
        // Icon answers are kept for the whole process. Without this a placeholder remembered for
        // "xterm" in one test would show up in the next.
        AppIcons::clearCache();
    }
    void cleanup()
    {
        // Goes from user to used: the tracker was built on the fake workspace and goes before it,
        // and the global pointer is cleared before the fake is deleted.
        store.reset();
        running.reset();
        Workspace::setService(nullptr);
        ws.reset();
    }

    void rulesAndCardsInTheList_data()
    {
        QTest::addColumn<int>("expanded"); // -1: none
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("all collapsed") << -1 << QStringList{"row", "rule", "row", "rule", "row"};
        // A card replaces the rules beside it with gaps of 6. It keeps both gaps at the ends of
        // the list too, as the next two rows show: a first card begins with a gap and a last card
        // ends with one.
        QTest::newRow("middle expanded") << 1 << QStringList{"row", "gap6", "card", "gap6", "row"};
        QTest::newRow("first expanded") << 0 << QStringList{"gap6", "card", "gap6", "row", "rule", "row"};
        QTest::newRow("last expanded") << 2 << QStringList{"row", "rule", "row", "gap6", "card", "gap6"};
    }
    void rulesAndCardsInTheList()
    {
        QFETCH(int, expanded);
        QFETCH(QStringList, entries);
        store->setGroups({group("A"), group("B"), group("C")});
        // Set before the panel exists, so this checks how the list is first built and not how it
        // changes.
        if (expanded >= 0)
            store->setExpandedGroupID(store->groups().at(expanded).id);
        MenuPanel panel(store.get(), running.get());
        QCOMPARE(describe(panel.listContent()), entries);
        QVERIFY(panel.emptyState()->isHidden());
    }

    void emptyStateWithoutGroups()
    {
        MenuPanel panel(store.get(), running.get());
        // The panel is not shown in this test, so isVisible would be false for everything;
        // isHidden tells which parts were hidden on purpose.
        QVERIFY(!panel.emptyState()->isHidden());
        QVERIFY(panel.list()->isHidden());
        QCOMPARE(panel.listContent(), nullptr);
        QStringList texts;
        for (auto *label : panel.emptyState()->findChildren<TextLabel *>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{"Start your first group", "Collect apps you use together and open them with one shortcut."}));
    }

    // A failed save is said in the panel until the disk takes the groups again.
    void failedSaveIsShownUntilSaved()
    {
        MenuPanel panel(store.get(), running.get());
        QVERIFY(panel.saveNotice()->isHidden());
        // Taking the folder away makes the next write fail. The notice must be there right after
        // addGroup returns, without waiting.
        QVERIFY(QDir(dir->path()).removeRecursively());
        store->addGroup();
        QVERIFY(!panel.saveNotice()->isHidden());
        QVERIFY(panel.saveNotice()->text().contains(QStringLiteral("changes are kept")));
        QVERIFY(QDir().mkpath(dir->path()));
        // No further change is made after the folder is back, so the store has to try the save
        // again by itself. The long limit leaves room for the wait between its tries.
        QTRY_VERIFY_WITH_TIMEOUT(panel.saveNotice()->isHidden(), 10000);
        QVERIFY(QFileInfo::exists(dir->filePath(QStringLiteral("groups.json"))));
    }

    void clicksExpandAndCollapse()
    {
        store->setGroups({group("A", {app("xterm")}), group("B")});
        MenuPanel panel(store.get(), running.get());
        panel.show();
        const QUuid a = store->groups().at(0).id, b = store->groups().at(1).id;
        // Clicks close to the corner, so that the row itself is hit.
        QTest::mouseClick(panel.listContent()->findChildren<CollapsedGroupRow *>().at(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(b));
        // The first click turned B into a card, so the collapsed rows are fetched again: A is now
        // the only one and has index 0.
        QTest::mouseClick(panel.listContent()->findChildren<CollapsedGroupRow *>().at(0), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(a)); // the expansion moves
        auto *card = panel.listContent()->findChild<ExpandedGroupCard *>();
        // The first ClickArea found in the card is its header, and a click there collapses the
        // group.
        QTest::mouseClick(card->findChild<ClickArea *>(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::nullopt);
    }

    /// A panel with a collapsed group with an app and a shortcut, an expanded one, and an
    /// empty one, shown and active as after a click on the tray icon.
    std::unique_ptr<MenuPanel> keyboardPanel(bool withGroups = true)
    {
        AppGroup work = group("Work", {app("xterm")});
        // This key and modifier pair is the one spelled "Super+1" in the names the tests expect.
        work.hotkey = Hotkey{18, 0x100, u"1"_s};
        store->setGroups(withGroups ? QList<AppGroup>{work, group("Mail", {app("mutt"), app("abook")}), group("Empty")} : QList<AppGroup>{});
        if (withGroups)
            store->setExpandedGroupID(store->groups().at(1).id);
        auto panel = std::make_unique<MenuPanel>(store.get(), running.get());
        // Callbacks that do nothing: pressing "quit" or "edit groups" can be tested as a click
        // without further effect.
        panel->setQuit([] {});
        panel->setOpenEditor([](std::optional<QUuid>) {});
        panel->show();
        panel->activateWindow();
        // Qt reports a focus widget only for an active window, so the key tests depend on this
        // wait. Running out of time gives a warning here, and the checks that follow then fail.
        if (!QTest::qWaitForWindowActive(panel.get()))
            qWarning("the panel did not become active");
        return panel;
    }

    /// Every widget Tab visits from the first, once round.
    static QList<QWidget *> tabChain(QWidget *window)
    {
        QList<QWidget *> chain;
        // Tab moves on from where the focus is, so the chain begins behind the control that has
        // it, not at the top of the panel. Callers therefore find controls by name and not by
        // index.
        QTest::keyClick(window, Qt::Key_Tab);
        for (int i = 0; i < 100; ++i) {
            QWidget *w = QApplication::focusWidget();
            // Ends when a control comes round a second time or nothing has the focus; the limit of
            // 100 keeps a broken chain from running on.
            if (!w || chain.contains(w))
                break;
            chain << w;
            QTest::keyClick(w, Qt::Key_Tab);
        }
        return chain;
    }

    // Compares the start of the accessible name, so a caller can leave out a part that varies,
    // such as a count. The first match wins and null means none; names such as "Work," keep the
    // comma to tell the row from controls that merely mention the group.
    static QWidget *named(const QList<QWidget *> &widgets, const QString &name)
    {
        for (QWidget *w : widgets)
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w); a && a->text(QAccessible::Name).startsWith(name))
                return w;
        return nullptr;
    }

    // Each control: Tab reaches it, Enter and Space act on it, a screen reader hears what it
    // is and which group it belongs to.
    void panelKeyboardAndScreenReaders_data()
    {
        QTest::addColumn<QString>("name"); // the start of its accessible name
        QTest::newRow("new group") << u"New group"_s;
        QTest::newRow("collapsed row: group, count, shortcut") << u"Work, 0 of 1 apps running, opens with Super+1"_s;
        QTest::newRow("row's open all") << u"Open all apps of Work"_s;
        QTest::newRow("app icon") << u"Open xterm"_s;
        QTest::newRow("card header: group and count") << u"Mail, 0 of 2 open"_s;
        QTest::newRow("card's edit") << u"Edit Mail"_s;
        QTest::newRow("card's open all") << u"Open all apps of Mail"_s;
        QTest::newRow("card's hide all") << u"Hide all apps of Mail"_s;
        QTest::newRow("card's quit all") << u"Quit all apps of Mail"_s;
        QTest::newRow("empty group's add apps") << u"Add apps to Empty"_s;
        QTest::newRow("edit groups") << u"Edit groups"_s;
        QTest::newRow("quit") << u"Quit Ostrel"_s;
    }
    void panelKeyboardAndScreenReaders()
    {
        QFETCH(QString, name);
        // A new panel for each key, because the first activation may change it: Enter on a row
        // expands the group and replaces the list, and on "quit" it changes the question.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            auto panel = keyboardPanel();
            const QList<QWidget *> chain = tabChain(panel.get());
            QWidget *control = named(chain, name);
            QVERIFY2(control, qPrintable(u"Tab does not reach \""_s + name + u"\""_s));
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
            QCOMPARE(a->role(), QAccessible::Button);
            auto *button = qobject_cast<QAbstractButton *>(control);
            QVERIFY(button);
            // Exactly one click is expected, so the press and the release of the key must not both
            // count. The spy sits on the button's own signal, which makes the check the same for
            // each kind of control.
            QSignalSpy acted(button, &QAbstractButton::clicked);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, key);
            QCOMPARE(acted.size(), 1);
        }
    }

    // "quit" asks first: one activation changes it into the question, a second one within
    // the time quits; left alone it goes back to "quit".
    void quitAsksOnce()
    {
        auto panel = keyboardPanel();
        int quits = 0;
        // Replaces the empty callback from keyboardPanel, so the number of real quits can be
        // counted.
        panel->setQuit([&quits] { ++quits; });
        QWidget *quit = named(tabChain(panel.get()), u"Quit Ostrel"_s);
        QVERIFY(quit);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(quit);
        quit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(quit, Qt::Key_Return);
        QCOMPARE(quits, 0);
        QVERIFY(a->text(QAccessible::Name).startsWith(u"Really quit Ostrel?"_s));
        QTest::keyClick(quit, Qt::Key_Return);
        QCOMPARE(quits, 1);
        QCOMPARE(a->text(QAccessible::Name), u"Quit Ostrel"_s);
        // The second press used up the question, so this third one only asks again. Then nothing
        // is pressed until the time has run out and the old name is back, after which a fourth
        // press asks once more: the count stays at 1.
        QTest::keyClick(quit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(a->text(QAccessible::Name), u"Quit Ostrel"_s, MenuPanel::kQuitConfirmMs + 2000);
        QTest::keyClick(quit, Qt::Key_Return);
        QCOMPARE(quits, 1);
    }

    // A panel just opened has the keyboard on its first group, never on "+": Enter there
    // expands the group, and makes no group. Without groups no control has it.
    void openedPanelFocusesFirstGroup_data()
    {
        QTest::addColumn<bool>("withGroups");
        QTest::newRow("groups") << true;
        QTest::newRow("no groups") << false;
    }
    void openedPanelFocusesFirstGroup()
    {
        QFETCH(bool, withGroups);
        auto panel = keyboardPanel(withGroups);
        const qsizetype groups = store->groups().size();
        // The focus may arrive a little after the panel became active, so this waits for it.
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget *focused = QApplication::focusWidget();
        if (withGroups)
            QVERIFY2(focused->accessibleName().startsWith(u"Work, "_s), qPrintable(focused->accessibleName()));
        else
            QCOMPARE(focused, panel.get());
        QTest::keyClick(focused, Qt::Key_Return);
        // An unchanged count proves that Enter did not land on "+": three groups stay three, and
        // none stays none. With groups, the expansion moves from Mail to Work.
        QCOMPARE(store->groups().size(), groups);
        if (withGroups)
            QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(store->groups().first().id));

        // "+" chosen by the user makes a group, which goes to be named.
        std::optional<QUuid> toName;
        panel->setNameNewGroup([&](const QUuid &id) { toName = id; });
        QWidget *plus = named(tabChain(panel.get()), u"New group"_s);
        QVERIFY(plus);
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(plus, Qt::Key_Return);
        QCOMPARE(store->groups().size(), groups + 1);
        // The new group goes to the end of the list, and the id handed on for naming must be that
        // one.
        QCOMPARE(toName, std::optional<QUuid>(store->groups().last().id));
    }

    // What a screen reader finds in the panel: every text that shows, in its own words, the
    // headings as headings, and each control under a name no other control has (one app in
    // two groups included).
    void screenReaderReadsThePanel_data()
    {
        QTest::addColumn<bool>("withGroups");
        QTest::newRow("groups") << true;
        QTest::newRow("no groups") << false;
    }
    void screenReaderReadsThePanel()
    {
        QFETCH(bool, withGroups);
        auto panel = keyboardPanel(withGroups);
        if (withGroups) {
            QList<AppGroup> groups = store->groups();
            // Puts xterm into Mail as well as Work. The two icons can then be told apart only by
            // the group in their names, "Open xterm (Work)" and "Open xterm (Mail)".
            groups[1].apps.append(app("xterm"));
            store->setGroups(groups);
        }
        const QStringList problems = accessibilityProblems(panel.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        QStringList headings, names;
        for (const AccessibleNode &n : visibleAccessibleNodes(panel.get())) {
            if (n.role == QAccessible::Heading)
                headings << n.name;
            names << n.name;
        }
        // The panel's title is the sole heading while there are groups; their names are controls,
        // not headings. Without groups the title of the empty state joins it.
        QStringList expected{u"Ostrel"_s};
        if (!withGroups)
            expected << u"Start your first group"_s;
        QCOMPARE(headings, expected);
        QVERIFY(names.contains(u"Quit Ostrel"_s));
        if (withGroups) {
            QVERIFY(names.contains(u"0 of 2 open"_s) || names.contains(u"0 of 3 open"_s));
            QVERIFY(names.contains(u"Open xterm (Work)"_s));
            QVERIFY(names.contains(u"Open xterm (Mail)"_s));
        }
    }

    // An error or status line is announced as it appears: a failed save, a launch that
    // failed; a line made again for the same failure when the list is rebuilt stays quiet.
    void linesAreAnnouncedWhenTheyAppear()
    {
        LaunchReports reports(ws.get());
        Workspace::setLaunchReports(&reports);
        // A failed check returns from the function at once, so the pointer is cleared by a guard.
        // Being declared after the reports and before the panel, it runs when the panel is gone
        // and the reports still exist.
        const auto restore = qScopeGuard([] { Workspace::setLaunchReports(nullptr); });
        auto panel = keyboardPanel();
        // Made after the panel is shown, so what is announced while the panel opens is not
        // counted.
        AccessibleEventLog log;

        QVERIFY(QDir(dir->path()).removeRecursively());
        store->addGroup();
        QVERIFY(panel->saveNotice()->isVisible());
        QCOMPARE(log.alerts(panel->saveNotice()), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(panel->saveNotice())->role(), QAccessible::AlertMessage);
        QVERIFY(QDir().mkpath(dir->path()));
        QTRY_VERIFY_WITH_TIMEOUT(panel->saveNotice()->isHidden(), 10000);
        log.clear();

        const AppGroup mail = store->groups().at(1);
        // The order matters: the group is announced as being opened first, then the launch is
        // requested, then it fails. That lets the failure of mutt be shown at Mail, the group that
        // asked for it.
        reports.opening(mail);
        Q_EMIT ws->launchRequested(u"mutt"_s);
        Q_EMIT ws->launchFailed(u"mutt"_s, u"the program mutt is not installed"_s);
        const QList<TextLabel *> lines = panel->listContent()->findChildren<TextLabel *>(u"launchFailure"_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first()->isVisible());
        QCOMPARE(log.alertTexts(), QStringList{u"mutt could not start: the program mutt is not installed"_s});

        log.clear();
        // The line is made anew with the list. It must still be there, but the log stays empty,
        // because the same failure has been announced once already.
        panel->rebuild();
        QCOMPARE(panel->listContent()->findChildren<TextLabel *>(u"launchFailure"_s).size(), 1);
        QVERIFY2(log.alertTexts().isEmpty(), qPrintable(log.alertTexts().join(u'|')));
    }

    // Nothing is left nameless: every control Tab visits says what it is.
    void everyTabStopHasAName()
    {
        auto panel = keyboardPanel();
        const QList<QWidget *> chain = tabChain(panel.get());
        // Keeps the loop from passing on a chain that broke off early. The full round for these
        // groups is 14 stops, as tabFollowsReadingOrder lists them.
        QVERIFY(chain.size() >= 12);
        for (QWidget *w : chain) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && !a->text(QAccessible::Name).trimmed().isEmpty(), w->metaObject()->className());
        }
    }

    void arrowsMoveBetweenGroups()
    {
        auto panel = keyboardPanel();
        const QList<QWidget *> chain = tabChain(panel.get());
        QWidget *work = named(chain, u"Work,"_s);
        QWidget *mail = named(chain, u"Mail,"_s);
        QWidget *empty = named(chain, u"Empty,"_s);
        QVERIFY(work && mail && empty);
        work->setFocus(Qt::TabFocusReason);
        // Arrow keys go from group to group whatever its form: from the collapsed row of Work to
        // the header of Mail's card, then to the row of Empty, past the controls in between.
        QTest::keyClick(work, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), mail);
        QTest::keyClick(mail, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), empty);
        QTest::keyClick(empty, Qt::Key_Down); // the last stays
        QCOMPARE(QApplication::focusWidget(), empty);
        QTest::keyClick(empty, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), mail);
        // Enter on the card's header collapses it; the keyboard stays on that group.
        QTest::keyClick(mail, Qt::Key_Return);
        QCOMPARE(store->expandedGroupID(), std::nullopt);
        QVERIFY(QApplication::focusWidget());
        // The card is gone and a row has taken its place, which the wording shows: "2 apps
        // running" is a row's, while the card says "2 open". The focus must therefore have been
        // handed to a new widget.
        QVERIFY(QApplication::focusWidget()->accessibleName().startsWith(u"Mail, 0 of 2 apps running"_s));
    }

    /// Seven groups of three apps, the first with a shortcut, the fifth (when asked) expanded,
    /// shown and active.
    std::unique_ptr<MenuPanel> sevenGroupPanel(bool expandFifth)
    {
        QList<AppGroup> groups;
        // App names are built from the group's name, so each icon in the panel has a name of its
        // own, such as "Games-a".
        for (const QString &name : {u"Work"_s, u"Mail"_s, u"Music"_s, u"Games"_s, u"Design"_s, u"Chat"_s, u"Office"_s})
            groups << group(name, {app(name + u"-a"_s), app(name + u"-b"_s), app(name + u"-c"_s)});
        groups[0].hotkey = Hotkey{18, 0x100, u"1"_s};
        store->setGroups(groups);
        store->setExpandedGroupID(expandFifth ? std::optional<QUuid>(store->groups().at(4).id) : std::nullopt);
        auto panel = std::make_unique<MenuPanel>(store.get(), running.get());
        panel->setQuit([] {});
        panel->setOpenEditor([](std::optional<QUuid>) {});
        panel->setUncapped(true); // every stop on screen, so positions can be compared
        panel->show();
        panel->activateWindow();
        if (!QTest::qWaitForWindowActive(panel.get()))
            qWarning("the panel did not become active");
        return panel;
    }

    // Tab goes the way a reader reads: "+", then each group from the top (its row or card,
    // then what is inside it, left to right), then the footer. Rows made after the footer
    // (every rebuild makes them anew) do not move behind it.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<int>("shape"); // 0: three groups, 1: seven, one expanded, 2: none
        QTest::newRow("a row, a card, an empty group") << 0;
        QTest::newRow("seven groups, the fifth expanded") << 1;
        QTest::newRow("no groups") << 2;
    }
    void tabFollowsReadingOrder()
    {
        QFETCH(int, shape);
        auto panel = shape == 1 ? sevenGroupPanel(true) : keyboardPanel(shape == 0);
        // A rebuild while open (a group expanded by its shortcut's app starting) makes the rows anew.
        panel->rebuild();
        // The round starts wherever the focus was after the rebuild, so it is turned to begin at
        // "+" before its order is judged.
        const QList<QWidget *> round = tabRound(panel.get());
        QWidget *plus = named(round, u"New group"_s);
        QVERIFY(plus);
        const QList<QWidget *> chain = startingAt(round, plus);
        const QStringList faults = readingOrderFaults(chain);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // Holds for each shape, also without groups: the footer's last button ends the round,
        // however often the rows were made anew.
        QCOMPARE(QAccessible::queryAccessibleInterface(chain.last())->text(QAccessible::Name), u"Quit Ostrel"_s);
        if (shape == 0) {
            QStringList names;
            for (QWidget *w : chain)
                names << QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            // Mail has two apps, mutt and abook, yet only mutt is listed: the icons of a group
            // share one Tab stop, and the arrow keys reach the others.
            const QStringList expected{u"New group"_s, u"Work, 0 of 1 apps running, opens with Super+1"_s,
                                       u"Open xterm (Work)"_s, u"Open all apps of Work"_s, u"Mail, 0 of 2 open"_s,
                                       u"Open mutt (Mail)"_s, u"Edit Mail"_s, u"Open all apps of Mail"_s,
                                       u"Hide all apps of Mail"_s, u"Quit all apps of Mail"_s,
                                       u"Empty, 0 of 0 apps running"_s, u"Add apps to Empty"_s, u"Edit groups"_s,
                                       u"Quit Ostrel"_s};
            QCOMPARE(names, expected);
        }
    }

    // A group takes three stops (itself, its apps, "Open all"): from a panel just opened the
    // fourth group's "Open all" is 11 Tabs away, or three Downs and two Tabs. Left and Right
    // go along the apps, and Tab comes back to the app last chosen.
    void fewStopsToAGroup()
    {
        auto panel = sevenGroupPanel(false);
        const auto focusedName = [] {
            QWidget *w = QApplication::focusWidget();
            return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
        };
        QTRY_VERIFY(focusedName().startsWith(u"Work, "_s));
        int tabs = 0;
        // Starting on Work, three stops to a group: Tabs 1 and 2 finish Work, 3 to 5 pass Mail, 6
        // to 8 pass Music, and 9, 10 and 11 are the row, the apps and "Open all" of Games. The
        // limit of 40 ends the loop if the name never comes up.
        while (tabs < 40 && focusedName() != u"Open all apps of Games"_s) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++tabs;
        }
        QCOMPARE(tabs, 11);

        // Goes back to Work, from where three Downs lead over Mail and Music to Games.
        panel->focusFirstGroup();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(focusedName().startsWith(u"Games, "_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"Open Games-a (Games)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(focusedName(), u"Open Games-c (Games)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last stays
        QCOMPARE(focusedName(), u"Open Games-c (Games)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(focusedName(), u"Open Games-a (Games)"_s);
        // End chooses the last app and Tab leaves the icons. Backtab then has to come back to
        // Games-c and not to the first icon, so the group remembers which icon is its stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"Open all apps of Games"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focusedName(), u"Open Games-c (Games)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(focusedName().startsWith(u"Games, "_s));
    }

    // Every control the keyboard reaches shows a ring, light and dark, on filled controls as
    // on outlined ones: across its left and its top edge some pixel stands out from what was
    // there unfocused by at least 3:1.
    void focusRingIsVisible_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusRingIsVisible()
    {
        QFETCH(bool, dark);
        auto panel = keyboardPanel();
        Theme::forceScheme(panel.get(), dark ? Theme::Scheme::dark : Theme::Scheme::light);
        // Walks from an edge inwards over at most six pixels and compares each pixel with the same
        // one drawn without focus. It returns the strongest contrast found; 1 is the value for
        // equal colours, so a control that draws no ring gives 1.
        const auto strongest = [](const QImage &plain, const QImage &ringed, QPoint from, QPoint step) {
            double best = 1;
            for (QPoint at = from; QRect(QPoint(), plain.size()).contains(at) && (at - from).manhattanLength() < 6; at += step)
                best = std::max(best, contrast(QColor(plain.pixel(at)), QColor(ringed.pixel(at))));
            return best;
        };
        for (QWidget *control : tabChain(panel.get())) {
            const QString name = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            // Moves the focus away, so that the first picture shows the control without its ring.
            panel->setFocus();
            const QImage plain = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            QVERIFY(control->hasFocus());
            const QImage ringed = control->grab().toImage();
            const QSize size = plain.size() / plain.devicePixelRatio();
            // Looks in from the left edge at half height and down from the top edge at half width.
            // Both must reach 3, so a mark on one side alone is not enough.
            const double left = strongest(plain, ringed, QPoint(0, size.height() / 2), QPoint(1, 0));
            const double top = strongest(plain, ringed, QPoint(size.width() / 2, 0), QPoint(0, 1));
            QVERIFY2(left >= 3 && top >= 3, qPrintable(u"no visible ring on \""_s + name + u"\": left %1:1, top %2:1"_s.arg(left).arg(top)));
        }
    }

    // A shortcut another program holds is not drawn as a working one, and says so.
    void failedShortcutLooksFailed()
    {
        AppGroup a = group("A", {app("xterm")});
        a.hotkey = Hotkey{18, 0x100, u"1"_s};
        AppGroup b = group("B");
        b.hotkey = Hotkey{19, 0x100, u"2"_s};
        // Has to happen before applyHotkeys, which is when the keys are claimed: the claim for A
        // then fails, while the one for B goes through.
        keys.taken.insert({18, 0x100});
        store->setGroups({a, b});
        store->applyHotkeys();
        MenuPanel panel(store.get(), running.get());
        const auto rows = panel.listContent()->findChildren<CollapsedGroupRow *>();
        QCOMPARE(rows.size(), 2);
        ShortcutPill *failed = rows.at(0)->findChild<ShortcutPill *>();
        ShortcutPill *working = rows.at(1)->findChild<ShortcutPill *>();
        QVERIFY(failed->failed());
        QVERIFY(failed->toolTip().contains(u"not working"_s));
        QVERIFY(failed->accessibleName().contains(u"not working"_s));
        QVERIFY(!working->failed());
        QVERIFY(!working->toolTip().contains(u"not working"_s));
        // Draws the same pill twice, with and without the failed state. Text and size are equal,
        // so a difference can come only from how the failure is drawn.
        const QImage look = failed->grab().toImage();
        failed->setFailed(false);
        QVERIFY(look != failed->grab().toImage());
        // The fake service is shared by the whole class; a key left as taken would fail in later
        // tests.
        keys.taken.clear();
    }

    // The pill shows the symbols; hovering it and screen readers get the Linux spelling, and
    // a click on it still reaches its row.
    void pillsSpellTheShortcut()
    {
        AppGroup a = group("A");
        a.hotkey = Hotkey{40, 0x1b00, u"K"_s};
        AppGroup b = group("B");
        // The label is "1", as on the other shortcuts, but the key code differs. The tooltip
        // "Super+Keypad 1" shows that the spelling comes from the code and not from the label.
        b.hotkey = Hotkey{0x53, 0x100, u"1"_s};
        store->setGroups({a, b});
        MenuPanel panel(store.get(), running.get());
        panel.show();
        auto *row = panel.listContent()->findChildren<CollapsedGroupRow *>().at(0);
        auto *pill = row->findChild<ShortcutPill *>();
        QVERIFY(pill);
        // The visible text, the tooltip and the accessible name all carry the same full spelling.
        QCOMPARE(pill->text(), u"Super+Ctrl+Alt+Shift+K"_s);
        QCOMPARE(pill->toolTip(), u"Super+Ctrl+Alt+Shift+K"_s);
        QCOMPARE(pill->accessibleName(), u"Super+Ctrl+Alt+Shift+K"_s);
        QCOMPARE(panel.listContent()->findChildren<CollapsedGroupRow *>().at(1)->findChild<ShortcutPill *>()->toolTip(),
                 u"Super+Keypad 1"_s);
        // The pill has a tooltip and yet must let the click through: the row beneath it gets the
        // click and expands A.
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(a.id));
        auto *cardPill = panel.listContent()->findChild<ExpandedGroupCard *>()->findChild<ShortcutPill *>();
        QCOMPARE(cardPill->accessibleName(), u"Super+Ctrl+Alt+Shift+K"_s);
    }

    void cardCountsRunningAppsAndRedrawsOnTrackerChanges()
    {
        store->setGroups({group("Work", {app("a"), app("b"), app("c"), app("d")})});
        store->setExpandedGroupID(store->groups().first().id);
        launch(QStringLiteral("a"));
        // A hidden app is still running, so it counts: one visible and one hidden of four give "2
        // of 4 open" and 0.5.
        launch(QStringLiteral("b"), true);
        MenuPanel panel(store.get(), running.get());
        // Finds the card anew on each call, because a launch may have replaced it.
        const auto cardText = [&] {
            auto *card = panel.listContent()->findChild<ExpandedGroupCard *>();
            QStringList texts;
            for (auto *label : card->findChildren<TextLabel *>())
                texts << label->text();
            return std::make_pair(texts, card->findChild<ProgressBar *>()->fraction());
        };
        QCOMPARE(cardText().first, (QStringList{"2 of 4 open", "Work —"}));
        QCOMPARE(cardText().second, 0.5);
        // This launch comes after the panel was built, so the count can reach 3 of 4, or 0.75,
        // only if the panel follows the tracker.
        launch(QStringLiteral("c"));
        QCOMPARE(cardText().first.first(), QStringLiteral("3 of 4 open"));
        QCOMPARE(cardText().second, 0.75);
        // A group without apps must give 0 and not divide by zero.
        QCOMPARE(ExpandedGroupCard::fraction(0, 0), 0.0);
    }

    void badges_data()
    {
        QTest::addColumn<QList<std::optional<QString>>>("profiles");
        QTest::addColumn<QString>("badge");
        QTest::newRow("two profiles") << QList<std::optional<QString>>{"Work", "Personal"} << "2";
        QTest::newRow("one profile") << QList<std::optional<QString>>{"work"} << "W";
        QTest::newRow("one empty name") << QList<std::optional<QString>>{QString()} << "";
        QTest::newRow("no profiles") << QList<std::optional<QString>>{} << "";
        // The nameless launch is left out of the count, so one named profile remains and its first
        // letter is shown as a capital. Had both counted, the badge would be "2".
        QTest::newRow("a launch without a name counts not") << QList<std::optional<QString>>{std::nullopt, "ärger"} << "Ä";
    }
    void badges()
    {
        QFETCH(QList<std::optional<QString>>, profiles);
        QFETCH(QString, badge);
        QCOMPARE(AppIconButton::badgeText(app(QStringLiteral("chromium"), profiles)), badge);
    }

    void appTooltipsAndMenus_data()
    {
        QTest::addColumn<int>("state"); // 0 stopped, 1 hidden, 2 visible
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("menu");
        QTest::newRow("stopped") << 0 << "xterm" << QStringList{"Open xterm", "Hide (off)", "Quit (off)"};
        // Hide stays enabled for an app that is hidden already; both it and Quit depend on whether
        // the app runs.
        QTest::newRow("hidden") << 1 << "xterm (hidden)" << QStringList{"Open xterm", "Hide", "Quit"};
        QTest::newRow("visible") << 2 << "xterm (open)" << QStringList{"Open xterm", "Hide", "Quit"};
    }
    void appTooltipsAndMenus()
    {
        QFETCH(int, state);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, menu);
        if (state > 0)
            launch(QStringLiteral("xterm"), state == 1);
        AppIconButton button(app(QStringLiteral("xterm")), running.get());
        QCOMPARE(button.toolTip(), tooltip);
        // The menu is made new on each call, and the test deletes it.
        std::unique_ptr<QMenu> m(button.createContextMenu());
        QCOMPARE(menuEntries(m.get()), menu);
    }

    void groupMenuDisablesHideAndQuitWhenNothingRuns()
    {
        const AppGroup g = group("Work", {app("xterm")});
        // A row built by itself has no entries for remembering windows; those appear for the rows
        // of a panel, as the next test shows. A second row is built after the launch to see the
        // other state.
        CollapsedGroupRow stopped(g, running.get(), [] {}, [] {});
        std::unique_ptr<QMenu> m(stopped.createContextMenu());
        QCOMPARE(menuEntries(m.get()), (QStringList{"Open all", "Hide all (off)", "Quit all (off)", "---", "Edit group"}));
        launch(QStringLiteral("xterm"));
        CollapsedGroupRow runs(g, running.get(), [] {}, [] {});
        m.reset(runs.createContextMenu());
        QCOMPARE(menuEntries(m.get()), (QStringList{"Open all", "Hide all", "Quit all", "---", "Edit group"}));
        QCOMPARE(runs.toolTip(), QStringLiteral("Show details"));
    }

    void groupMenuRemembersAndForgetsWhereTheWindowsAre()
    {
        store->setGroups({group("Work", {app("xterm")}), group("Other", {app("gedit")})});
        launch(QStringLiteral("xterm"));
        WindowPlace place;
        place.output = QStringLiteral("HDMI-A-1");
        place.outputArea = QRect(1920, 0, 1280, 1024);
        place.frame = QRect(0, 0, 640, 480);
        ws->windows[ws->apps.first().handle] = {place};
        // Expands the other group, so that Work is the one collapsed row and Other the one card,
        // and both kinds of menu can be looked at in one panel.
        store->setExpandedGroupID(store->groups().at(1).id);
        MenuPanel panel(store.get(), running.get());
        // Remembering and forgetting change the store, which may replace the rows, so the row is
        // looked up again for each menu.
        const auto menuOf = [&]() -> QMenu * {
            const QList<CollapsedGroupRow *> rows = panel.listContent()->findChildren<CollapsedGroupRow *>();
            return rows.isEmpty() ? nullptr : rows.first()->createContextMenu();
        };
        std::unique_ptr<QMenu> m(menuOf());
        QVERIFY(m);
        QCOMPARE(menuEntries(m.get()), (QStringList{"Open all", "Hide all", "Quit all", "---", "Remember where these windows are",
                                                    "Forget (off)", "---", "Edit group"}));
        // Index 4 is "Remember where these windows are" and 5 is "Forget", separators counted.
        // Forget becomes enabled once a place has been saved.
        m->actions().at(4)->trigger();
        QCOMPARE(store->groups().at(0).apps.first().places, QList<WindowPlace>{place});
        m.reset(menuOf());
        QCOMPARE(menuEntries(m.get()).at(5), QStringLiteral("Forget"));
        m->actions().at(5)->trigger();
        QVERIFY(store->groups().at(0).apps.first().places.isEmpty());

        // The card's menu has them too; nothing of the other group runs.
        const QList<ExpandedGroupCard *> cards = panel.listContent()->findChildren<ExpandedGroupCard *>();
        QCOMPARE(cards.size(), 1);
        m.reset(cards.first()->createContextMenu());
        // The card's menu leaves out open, hide and quit, for which the card has buttons. Remember
        // is off because gedit is not running.
        QCOMPARE(menuEntries(m.get()), (QStringList{"Remember where these windows are (off)", "Forget (off)", "---", "Edit group"}));
    }

    void hideAndQuitTooltips()
    {
        AppGroup g = group("Work");
        QCOMPARE(ExpandedGroupCard::hideToolTip(g), QStringLiteral("Hide all"));
        QCOMPARE(ExpandedGroupCard::quitToolTip(g), QStringLiteral("Quit all"));
        // Option is spelled Alt, Command Super and Control Ctrl, and Super comes first whatever
        // the order in the code. A group without such a shortcut has the bare text.
        g.hideHotkey = Hotkey::digit(1, Hotkey::Option | Hotkey::Command);
        g.quitHotkey = Hotkey::digit(1, Hotkey::Control | Hotkey::Command);
        QCOMPARE(ExpandedGroupCard::hideToolTip(g), QStringLiteral("Hide all (Super+Alt+1 hides / shows)"));
        QCOMPARE(ExpandedGroupCard::quitToolTip(g), QStringLiteral("Quit all (Super+Ctrl+1)"));
    }

    void missingAppKeepsThePlaceholder()
    {
        const AppItem missing = app(QStringLiteral("late"));
        QCOMPARE(AppIcons::icon(missing).name(), QStringLiteral("questionmark.app.dashed"));
        // The app is installed now but no signal says so, so the remembered placeholder is still
        // the answer. The next test shows what the signal does.
        ws->installed.insert(QStringLiteral("late"), QStringLiteral("/usr/share/applications/debian-xterm.desktop"));
        QCOMPARE(AppIcons::icon(missing).name(), QStringLiteral("questionmark.app.dashed"));
    }

    // The index's word that entries changed makes views look again: a removed app shows the
    // placeholder at once, an installed one its icon.
    void removedAppShowsAsMissingAtOnce()
    {
        const QString entryPath = dir->filePath(QStringLiteral("kept.desktop"));
        // Opening for writing creates the entry, empty. The app's own path does not exist, so this
        // file is found through the workspace's list.
        QVERIFY(QFile(entryPath).open(QIODevice::WriteOnly));
        AppItem kept = app(QStringLiteral("kept"));
        kept.path = QStringLiteral("/nowhere/kept.desktop");
        ws->installed.insert(QStringLiteral("kept"), entryPath);
        QVERIFY(AppIcons::icon(kept).name() != QStringLiteral("questionmark.app.dashed"));

        AppIconButton button(kept, running.get());
        QSignalSpy changed(AppIcons::notifier(), &AppIconsNotifier::changed);
        // The list and the file both change before the signal goes out, since views look again as
        // soon as they hear it.
        ws->installed.remove(QStringLiteral("kept"));
        QFile::remove(entryPath);
        Q_EMIT ws->installedApplicationsChanged();
        // One signal from the workspace must reach the views as one change, while a button for the
        // app exists.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(AppIcons::icon(kept).name(), QStringLiteral("questionmark.app.dashed"));
    }

    // Where an icon name is looked for when the desktop's theme lacks it.
    void themeFallbacks_data()
    {
        QTest::addColumn<QString>("file");   // made under the fixture root
        QTest::addColumn<QString>("lookup"); // the name asked for; "@" is the fixture root
        QTest::newRow("Adwaita") << "icons/Adwaita/48x48/apps/only-adwaita.png" << "only-adwaita";
        QTest::newRow("breeze") << "icons/breeze/apps/48/only-breeze.png" << "only-breeze";
        QTest::newRow("hicolor") << "icons/hicolor/48x48/apps/only-hicolor.png" << "only-hicolor";
        QTest::newRow("pixmaps") << "pixmaps/only-pixmap.png" << "only-pixmap";
        QTest::newRow("absolute path") << "elsewhere/app.png" << "@/elsewhere/app.png";
    }
    void themeFallbacks()
    {
        QFETCH(QString, file);
        QFETCH(QString, lookup);
        QTemporaryDir root;
        const QString path = root.filePath(file);
        QDir().mkpath(QFileInfo(path).path());
        // A plain red square: seeing red at the end proves that this very file was drawn, whatever
        // size it was scaled to.
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(path));
        // breeze has no index here: its folders are found by walking it.
        for (const char *theme : {"Adwaita", "hicolor"}) {
            QFile index(root.filePath(QStringLiteral("icons/%1/index.theme").arg(QLatin1String(theme))));
            QDir().mkpath(QFileInfo(index).path());
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write("[Icon Theme]\nName=T\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        }
        const QString theme = QIcon::themeName();
        // Theme name and search paths belong to the whole process, so they are noted here and put
        // back by the guard below.
        const QStringList themeDirs = QIcon::themeSearchPaths(), pixmapDirs = QIcon::fallbackSearchPaths();
        // No theme has this name, so the icon can be found only through the fallbacks.
        QIcon::setThemeName(QStringLiteral("Desktop-Theme-Without-It"));
        AppIcons::setSearchPaths({root.filePath(QStringLiteral("icons"))}, {root.filePath(QStringLiteral("pixmaps"))});
        // Theme icons are looked up when drawn: the paths stay until the checks are done.
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeName(theme);
            AppIcons::setSearchPaths(themeDirs, pixmapDirs);
        });
        const QIcon icon = AppIcons::themed(lookup.replace(u'@', root.path()));
        const QIcon none = AppIcons::themed(QStringLiteral("in-no-theme"));
        QVERIFY(!icon.isNull());
        QCOMPARE(QColor(icon.pixmap(32).toImage().pixel(16, 16)), QColor(Qt::red));
        // An unknown name gives a null icon here, not a placeholder, so a caller can go on to try
        // something else.
        QVERIFY(none.isNull());
    }

    // A theme's fixed sizes are read when drawn, not when looked up: a file gone meanwhile is
    // never read, and a large size the views never ask for never takes memory.
    void themeFolderSizesAreReadWhenDrawn()
    {
        QTemporaryDir root;
        const QString apps = root.filePath(QStringLiteral("icons/Adwaita/%1/apps"));
        // Each size has its own colour, so the colour drawn later tells which file it came from.
        for (const auto &[size, colour] : {std::pair{48, Qt::red}, std::pair{512, Qt::blue}}) {
            // Both places in the pattern take the same number, so 48 gives "48x48".
            const QString folder = apps.arg(QStringLiteral("%1x%1").arg(size));
            QDir().mkpath(folder);
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(colour);
            QVERIFY(image.save(folder + QStringLiteral("/sized-app.png")));
        }
        QFile index(root.filePath(QStringLiteral("icons/Adwaita/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=T\nDirectories=48x48/apps,512x512/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n\n[512x512/apps]\nSize=512\nType=Fixed\n");
        // Closing writes the index out; otherwise the lookup below could find it still empty.
        index.close();
        const QString theme = QIcon::themeName();
        const QStringList themeDirs = QIcon::themeSearchPaths(), pixmapDirs = QIcon::fallbackSearchPaths();
        QIcon::setThemeName(QStringLiteral("Desktop-Theme-Without-It"));
        AppIcons::setSearchPaths({root.filePath(QStringLiteral("icons"))}, {});
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeName(theme);
            AppIcons::setSearchPaths(themeDirs, pixmapDirs);
        });

        const QIcon icon = AppIcons::themed(QStringLiteral("sized-app"));
        // Both sizes are on offer although neither image has been drawn yet.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(512, 512)}));
        // Removed after the lookup and before the first drawing. An icon that had read its files
        // early would still have the blue picture.
        QVERIFY(QFile::remove(apps.arg(QStringLiteral("512x512")) + QStringLiteral("/sized-app.png")));
        // On a 2x screen a 24-point icon is drawn from 48 pixels.
        const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
        // 24 points at a ratio of 2 need 48 pixels, which is the size of the small file, so it is
        // used without scaling.
        QCOMPARE(sharp.size(), QSize(48, 48));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(QColor(icon.pixmap(48).toImage().pixel(10, 10)), QColor(Qt::red));
        // The large size was never read: with its file gone the icon draws from what is left.
        QCOMPARE(QColor(icon.pixmap(400).toImage().pixel(10, 10)), QColor(Qt::red));
    }

    void desktopThemeFromToolkitSettings()
    {
        QTemporaryDir gtkHome, kdeHome, empty;
        QDir().mkpath(gtkHome.filePath(QStringLiteral("gtk-3.0")));
        QFile gtk(gtkHome.filePath(QStringLiteral("gtk-3.0/settings.ini")));
        QVERIFY(gtk.open(QIODevice::WriteOnly));
        // Two keys with similar names: the widget theme, Adwaita-dark, must not be taken for the
        // icon theme, Papirus.
        gtk.write("[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-icon-theme-name=Papirus\n");
        gtk.close();
        QFile kde(kdeHome.filePath(QStringLiteral("kdeglobals")));
        QVERIFY(kde.open(QIODevice::WriteOnly));
        kde.write("[Icons]\nTheme=breeze-dark\n");
        kde.close();
        // The folders are asked in the order given and the first that names a theme wins: a folder
        // without settings is passed over, and with KDE's folder in front the answer is
        // breeze-dark. If none has one, the result is empty.
        QCOMPARE(AppIcons::desktopThemeName({empty.path(), gtkHome.path(), kdeHome.path()}), u"Papirus"_s);
        QCOMPARE(AppIcons::desktopThemeName({kdeHome.path(), gtkHome.path()}), u"breeze-dark"_s);
        QCOMPARE(AppIcons::desktopThemeName({empty.path()}), QString());
    }

    void iconGridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("row beside the button") << 304 << 6;
        QTest::newRow("exactly two") << 96 << 2;
        // 96 holds exactly two columns, so one pixel less leaves one. The count does not fall
        // below one, even at a width of 20, where not a single icon fits.
        QTest::newRow("one short of two") << 95 << 1;
        QTest::newRow("narrower than one") << 20 << 1;
    }
    void iconGridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(AppIconStrip::columnsFor(width), columns);
    }

    void listIsCappedAndScrolls()
    {
        // The cap follows the height given, here 875 - 170 = 705, and is 630 when no height is
        // known.
        QCOMPARE(CappedHeight::capFor(std::optional<int>(875)), 705);
        QCOMPARE(CappedHeight::capFor(std::nullopt), 630);
        QList<AppGroup> many;
        for (int i = 0; i < 12; ++i)
            many << group(QStringLiteral("G%1").arg(i), {app(QStringLiteral("a%1").arg(i))});
        store->setGroups(many);
        MenuPanel panel(store.get(), running.get());
        panel.list()->setMax(300);
        // The new limit is applied by fitting the list again, so each setMax in these tests is
        // followed by fitTo.
        panel.list()->fitTo(MenuPanel::kContentWidth);
        QCOMPARE(panel.list()->height(), 300);
        const int capped = panel.idealHeight();
        panel.list()->setMax(5000);
        panel.list()->fitTo(MenuPanel::kContentWidth);
        QVERIFY(panel.idealHeight() > capped);
        // Lifting the cap must add exactly the part of the list that was cut off: its full height
        // at this width less the 300 shown before. The rest of the panel keeps its height.
        QCOMPARE(panel.idealHeight() - capped, panel.listContent()->heightForWidth(344) - 300);
    }

    // The scroll bar has a gutter of its own: the rows keep their width, and so their wrapping,
    // whether it shows or not.
    void scrollBarKeepsTheRowsWidth()
    {
        QList<AppGroup> many;
        for (int i = 0; i < 12; ++i)
            many << group(QStringLiteral("Group with a long name %1").arg(i), {app(QStringLiteral("a%1").arg(i))});
        store->setGroups(many);
        MenuPanel panel(store.get(), running.get());
        panel.show();
        QList<int> widths;
        // First a limit so high that no bar is needed, then one that forces it. The width of the
        // rows is noted both times and must not differ.
        for (const int max : {5000, 300}) {
            panel.list()->setMax(max);
            panel.list()->fitTo(MenuPanel::kContentWidth);
            panel.resize(panel.width(), panel.idealHeight());
            // Layout changes are otherwise carried out later by the event loop; they have to be
            // done before positions are read.
            panel.layout()->activate();
            QCoreApplication::processEvents();
            QCOMPARE(panel.list()->verticalScrollBar()->isVisible(), max == 300);
            widths << panel.listContent()->width();
        }
        QCOMPARE(widths.at(0), MenuPanel::kContentWidth);
        QCOMPARE(widths.at(1), MenuPanel::kContentWidth);
        // The bar sits in the panel's right margin, inside the panel.
        const QScrollBar *bar = panel.list()->verticalScrollBar();
        const QRect barRect(bar->mapTo(&panel, QPoint(0, 0)), bar->size());
        // The content begins 18 from the panel's left edge, so its right edge is at 18 +
        // kContentWidth. A bar starting before that would cover the rows.
        QVERIFY2(barRect.left() >= 18 + MenuPanel::kContentWidth && barRect.right() < panel.width(),
                 qPrintable(QStringLiteral("bar at %1-%2").arg(barRect.left()).arg(barRect.right())));
    }

    // With a large desktop font every text of the panel grows and none is cut off: each label
    // is as tall as its font needs, and the card's shortcut pill holds its text.
    void largeDesktopFontCutsNothing()
    {
        const QFont before = QGuiApplication::font();
        // The font is set for the whole application; the guard puts it back even when a check ends
        // the test early.
        const auto restore = qScopeGuard([before] { QGuiApplication::setFont(before); });
        QFont large = before;
        large.setPointSizeF(15);
        QGuiApplication::setFont(large);
        QList<AppGroup> groups;
        // The long name belongs to the expanded group, so the card's header has to find room for
        // the name, the count and a shortcut with three modifiers at once.
        for (const QString &name : {u"Work"_s, u"Café & Musique — Écoute du soir avec des amis"_s, u"Writing"_s}) {
            AppGroup g = group(name, {app(u"a"_s), app(u"b"_s)});
            g.hotkey = Hotkey{18, Hotkey::Command | Hotkey::Control | Hotkey::Option, u"1"_s};
            groups << g;
        }
        store->setGroups(groups);
        store->setExpandedGroupID(groups.at(1).id);
        MenuPanel panel(store.get(), running.get());
        panel.resize(panel.width(), panel.idealHeight());
        panel.show();
        panel.layout()->activate();
        QCoreApplication::processEvents();
        int labels = 0;
        for (const TextLabel *label : panel.findChildren<TextLabel *>()) {
            // The empty state's labels are also children of the panel but hidden, and an empty
            // label has nothing to cut off.
            if (!label->isVisibleTo(&panel) || label->text().isEmpty())
                continue;
            ++labels;
            QVERIFY2(label->height() >= QFontMetrics(label->font()).height(),
                     qPrintable(u"\"%1\" is %2 px tall for a %3 px font"_s.arg(label->text()).arg(label->height())
                                    .arg(QFontMetrics(label->font()).height())));
            // 12 * 1.5 is 18, so no text shown may be smaller than 18 pixels at this font: each
            // label has to grow with the desktop's setting.
            QVERIFY2(label->font().pixelSize() >= qRound(12 * 1.5), qPrintable(label->text()));
        }
        QVERIFY(labels >= 5); // the title, three names and the card's count
        // The card's count is said whole, if need be on a line of its own.
        bool countSeen = false;
        // Looks for the count by its text, and countSeen makes sure that the check on eliding was
        // really made.
        for (const TextLabel *label : panel.findChildren<TextLabel *>())
            if (label->text() == ExpandedGroupCard::countText(0, 2)) {
                countSeen = true;
                QVERIFY2(!label->isElided(), qPrintable(label->shownText()));
            }
        QVERIFY(countSeen);
        for (const ShortcutPill *pill : panel.findChildren<ShortcutPill *>())
            QVERIFY(pill->width() >= pill->sizeHint().width());
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<QRect>>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 25, 1728, 1000);
        // The panel is 380 by 400. The right edge limits x to 1728 - 380 - 8 = 1340, and y is the
        // icon's lower edge plus a gap of 6, 24 + 6 = 30. At the far left the same distance of 8
        // holds.
        QTest::newRow("icon near the right edge") << std::optional<QRect>(QRect(1700, 0, 24, 24)) << QPoint(1340, 30);
        QTest::newRow("icon at the far left") << std::optional<QRect>(QRect(2, 0, 24, 24)) << QPoint(8, 30);
        QTest::newRow("no icon: top right") << std::optional<QRect>() << QPoint(1728 - 380 - 12, 25 + 6);
        // Below this icon there is no room: 1024 + 6 + 400 would pass the screen's end at 1025. So
        // the panel goes above, at 1000 - 6 - 400 = 594.
        QTest::newRow("bottom tray: above it") << std::optional<QRect>(QRect(600, 1000, 24, 24)) << QPoint(600, 1000 - 6 - 400);
    }
    void placement()
    {
        QFETCH(std::optional<QRect>, anchor);
        QFETCH(QPoint, topLeft);
        QCOMPARE(PanelPlacement::topLeft(anchor, QSize(380, 400), QRect(0, 25, 1728, 1000)), topLeft);
    }

    // An open panel that changes height keeps its top over a bottom tray, so the row just
    // clicked stays under the pointer, and moves up only by what does not fit.
    void placementWhileOpen_data()
    {
        QTest::addColumn<QRect>("tray");
        QTest::addColumn<int>("openTop");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        const QRect bottom(600, 1000, 24, 24), top(600, 0, 24, 24);
        // The panel may reach down to 1000 - 6 = 994. From 300 a height of 500 ends at 800, so the
        // top stays where it is.
        QTest::newRow("bottom tray, card expands with room") << bottom << 300 << 500 << 300;
        // Shrinking leaves the top at 194, although the panel then ends at 494, well above the
        // tray.
        QTest::newRow("bottom tray, card collapses") << bottom << 594 - 400 << 300 << 594 - 400;
        // From 694 a height of 500 would end at 1194, so the top moves up just far enough: 994 -
        // 500 = 494.
        QTest::newRow("bottom tray, grows past the tray") << bottom << 994 - 300 << 500 << 1000 - 6 - 500;
        QTest::newRow("top tray, hangs from it") << top << 30 << 500 << 30;
    }
    void placementWhileOpen()
    {
        QFETCH(QRect, tray);
        QFETCH(int, openTop);
        QFETCH(int, height);
        QFETCH(int, top);
        const QPoint placed = PanelPlacement::topLeftWhileOpen(tray, QSize(380, height), QRect(0, 25, 1728, 1000), openTop);
        QCOMPARE(placed.y(), top);
        QCOMPARE(placed.x(), 600);
        // Whatever the height, a panel over a bottom tray must end at least 6 above it; the top
        // tray is exempt because the panel hangs below it.
        QVERIFY(placed.y() + height <= tray.top() - 6 || tray.top() == 0);
    }

    void panelActionsReachTheEditor()
    {
        // Two levels: the outer one tells whether the editor was opened at all, the inner one
        // which group it was asked to show, if any.
        std::optional<std::optional<QUuid>> opened;
        MenuPanel panel(store.get(), running.get());
        panel.setOpenEditor([&](std::optional<QUuid> id) { opened = id; });
        panel.show();
        auto *edit = panel.findChildren<QAbstractButton *>().last(); // the footer's "quit" follows it
        for (QAbstractButton *b : panel.findChildren<QAbstractButton *>())
            if (b->text() == QLatin1String("Edit groups"))
                edit = b;
        edit->click();
        QVERIFY(opened);
        QCOMPARE(*opened, std::nullopt); // no selection, no groups

        for (QAbstractButton *b : panel.findChildren<QAbstractButton *>())
            if (b->toolTip() == QLatin1String("New group"))
                b->click();
        QCOMPARE(store->groups().size(), 1);
        // No handler for naming new groups is set here, so the new group is passed to the editor
        // by its id.
        QCOMPARE(*opened, std::optional<QUuid>(store->groups().first().id));
        QCOMPARE(store->expandedGroupID(), std::nullopt); // the panel does not expand it
    }

    // The offscreen platform has no compositor, as openbox alone: the panel then has no
    // shadow and a hairline edge that stands out against white windows and its own paper.
    void panelWithoutCompositorHasAnEdge()
    {
        StatusPanel panel;
        QVERIFY(!panel.rounded());
        QVERIFY(panel.hasEdge());
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        content->setPalette(white);
        panel.setContent(content);
        panel.setContentGeometry(QRect(100, 50, 120, 80));
        QCOMPARE(panel.geometry(), QRect(100, 50, 120, 80)); // the edge takes no room
        const QImage shot = panel.grab().toImage();
        const QColor edge = Theme::color(Theme::Role::edge, Theme::appScheme());
        // The middle of each side, on the outermost pixels: columns 0 and 119 and rows 0 and 79 of
        // a panel of 120 by 80. The edge is drawn over the content, whose white shows again
        // further in.
        for (const QPoint at : {QPoint(0, 40), QPoint(119, 40), QPoint(60, 0), QPoint(60, 79)})
            QCOMPARE(QColor(shot.pixel(at)), edge);
        QCOMPARE(QColor(shot.pixel(60, 40)), QColor(Qt::white));
        QVERIFY(contrast(edge, Qt::white) >= 3.0);
    }

    // A closed panel is released with everything in it, and made again when next shown.
    void closedPanelIsReleasedAndMadeAgain()
    {
        store->setGroups({group(u"Work"_s, {app(u"a"_s)})});
        StatusPanelController controller(store.get(), running.get(), {});
        // With a delay of 0 the release comes as soon as the event loop runs, which the wait on
        // the signal below does.
        controller.setReleaseDelay(0);
        QSignalSpy released(&controller, &StatusPanelController::released);
        controller.show();
        QVERIFY(controller.isPanelVisible());
        // A QPointer turns null when its object is deleted, so it can prove that the panel is
        // really gone and not merely hidden.
        QPointer<StatusPanel> first = controller.panel();
        controller.close();
        QVERIFY(released.wait());
        QVERIFY(first.isNull());
        controller.show();
        QVERIFY(controller.isPanelVisible());
        // The second panel must be complete, with its list built from the store again.
        QVERIFY(controller.menuPanel()->listContent());
    }

    // A click on the icon the desktop draws instead of a tray icon (GNOME's top bar) opens
    // the panel and a second one closes it; a click that comes just after the panel closed
    // (the same press took the focus from it) does not open it again at once.
    void desktopIconTogglesThePanel()
    {
        store->setGroups({group(u"Work"_s, {app(u"a"_s)})});
        StatusPanelController controller(store.get(), running.get(), {});
        controller.iconClicked();
        QVERIFY(controller.isPanelVisible());
        // A click while the panel is open closes it at once; the pause against reopening concerns
        // only a click on a closed panel.
        controller.iconClicked();
        QVERIFY(!controller.isPanelVisible());
        controller.show();
        controller.close(); // the press on the icon took the focus: the panel closed...
        controller.iconClicked(); // ...and its click arrives a moment later
        QVERIFY(!controller.isPanelVisible());
        // Once kSameClickMs has passed, a click counts as a new one and opens the panel.
        QTest::qWait(StatusPanelController::kSameClickMs + 100);
        controller.iconClicked();
        QVERIFY(controller.isPanelVisible());
    }

    // A right click on the tray icon offers these instead of toggling the panel.
    void trayMenuEntriesAndActions()
    {
        FakeLoginItem login;
        QStringList called;
        TrayMenu::Actions actions;
        actions.showGroups = [&] { called << u"show"_s; };
        actions.editGroups = [&] { called << u"edit"_s; };
        actions.quit = [&] { called << u"quit"_s; };
        TrayMenu menu(actions, &login);
        QCOMPARE(menuEntries(&menu),
                 QStringList({u"Show groups"_s, u"Edit groups…"_s, u"---"_s, u"Launch at login"_s, u"---"_s,
                              u"Quit Ostrel"_s}));
        menu.showGroupsAction()->trigger();
        menu.editGroupsAction()->trigger();
        menu.quitAction()->trigger();
        QCOMPARE(called, QStringList({u"show"_s, u"edit"_s, u"quit"_s}));

        QVERIFY(menu.launchAtLoginAction()->isCheckable());
        QVERIFY(!menu.launchAtLoginAction()->isChecked());
        // A checkable action changes its own mark when triggered, and the menu passes the change
        // on to the login item.
        menu.launchAtLoginAction()->trigger();
        QVERIFY(login.enabled);
        QVERIFY(menu.launchAtLoginAction()->isChecked());
        // A refused change leaves the mark on what the session will do.
        login.fail = true;
        // Qt has already taken the mark away when the login item refuses, so the menu has to set
        // it again to match what is really in force.
        menu.launchAtLoginAction()->trigger();
        QVERIFY(menu.launchAtLoginAction()->isChecked());
        // A change made elsewhere (the editor's settings) shows the next time the menu opens.
        login.fail = false;
        login.enabled = false;
        // Emitted by hand in place of opening the menu. This is the moment when the menu asks the
        // login item for its state, so a change from elsewhere is picked up here.
        Q_EMIT menu.aboutToShow();
        QVERIFY(!menu.launchAtLoginAction()->isChecked());
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
