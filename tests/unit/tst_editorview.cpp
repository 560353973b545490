/*
 * Drives the group editor through real widgets, key presses and accessibility interfaces, with
 * fakes for the desktop's shortcuts, the workspace and the login item. Each test gets a new
 * temporary folder with a GroupStore on top of it; views and controllers are made inside the tests
 * and work on that store. Results are checked in three places: in the store, in the widgets, and
 * in the groups file read back from disk. Rows of the sidebar are made anew when groups change, so
 * tests look up the focused row or its interface again instead of keeping a pointer.
 */
#include "AccessibleTree.h"
#include "ReadingOrder.h"
#include "FakeLoginItem.h"
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "control/RunningApps.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/GroupDetailView.h"
#include "editor/GroupList.h"
#include "editor/GroupRow.h"
#include "editor/SettingsMenu.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"
#include "platform/LoginItem.h"
#include "style/TextLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestEditorView : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Set once as the service of the shared HotkeyManager and kept for all tests, so a test that
    // changes it has to put it back.
    FakeGlobalKeyService keys;
    FakeWorkspace workspace;
    std::unique_ptr<GroupStore> store;
    std::unique_ptr<RunningApps> running;
    FakeLoginItem login;

    QString path() const { return dir->filePath(QStringLiteral("Tavrin/groups.json")); }
    // Reads the names from disk, not from the store, so a comparison right after a change also
    // proves that the change was saved. A missing or unreadable file gives an empty list.
    QStringList fileNames()
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const AppGroup &g : GroupsFile::decode(f.readAll()).value_or(QList<AppGroup>{}))
            out << g.name;
        return out;
    }
    void makeGroups(const QStringList &names)
    {
        for (const QString &name : names) {
            // Works on a copy: addGroup puts the new group at the end, and the renamed copy then
            // takes that last place.
            AppGroup g = store->addGroup();
            g.name = name;
            QList<AppGroup> groups = store->groups();
            groups.last() = g;
            store->setGroups(groups);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps standard paths, and with them the settings, out of the user's real home.
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
    }
    void init()
    {
        // Replaces the folder of the test before, which is deleted with its object.
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("Tavrin")));
        markShortcutMigrationsDone();
        store = std::make_unique<GroupStore>(path(), &HotkeyManager::shared());
        running = std::make_unique<RunningApps>(&workspace);
        // Assigned in place, so the address stays the same while the state and the counters start
        // afresh.
        login = FakeLoginItem{};
    }
    void cleanup()
    {
        // Views and controllers hold plain pointers to both objects. They are locals of the tests
        // and are gone by the time this runs.
        running.reset();
        store.reset();
    }

    void rowNumbers_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        // Numbers are padded to two digits, and longer ones are not cut.
        QTest::newRow("1") << 1 << u"01"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        QTest::newRow("100") << 100 << u"100"_s;
    }
    void rowNumbers()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QCOMPARE(GroupRow::number(position), text);
    }

    void emptyStateThenNewGroup()
    {
        EditorView view(store.get(), running.get(), &login);
        view.show();
        QVERIFY(view.showsEmptyState());
        QVERIFY(view.groupList()->rows().isEmpty());
        view.newGroup();
        QCOMPARE(view.groupList()->rows().size(), 1);
        QVERIFY(view.groupList()->rows().first()->isSelected());
        QVERIFY(!view.showsEmptyState());
        QVERIFY(view.detail());
    }

    // A failed save is said in the editor until the disk takes the groups again.
    void failedSaveIsShownUntilSaved()
    {
        EditorView view(store.get(), running.get(), &login);
        view.show();
        QVERIFY(view.saveNotice()->isHidden());
        // Without its folder the groups file cannot be written, so the next change fails to save.
        QVERIFY(QDir(dir->filePath(QStringLiteral("Tavrin"))).removeRecursively());
        view.newGroup();
        QVERIFY(view.saveNotice()->isVisible());
        QVERIFY(view.saveNotice()->text().contains(QStringLiteral("changes are kept")));
        QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("Tavrin"))));
        // Nothing in the test changes the groups again: putting the folder back has to be enough
        // for the save to go through and the notice to go away.
        QTRY_VERIFY_WITH_TIMEOUT(view.saveNotice()->isHidden(), 10000);
        QCOMPARE(fileNames().size(), 1);
    }

    void showingSelectsTheFirstGroup()
    {
        makeGroups({u"A"_s, u"B"_s});
        // Clears the selection first, so that what is found after show() is the view's own choice.
        store->setEditorSelection(std::nullopt);
        EditorView view(store.get(), running.get(), &login);
        view.show();
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().first().id));
        QTest::mouseClick(view.groupList()->rows().at(1), Qt::LeftButton);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().at(1).id));
    }

    void deleteMovesTheSelection()
    {
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        EditorView view(store.get(), running.get(), &login);
        view.show();
        store->setEditorSelection(store->groups().at(1).id);
        view.deleteGroup();
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s}));
        // B was at index 1, and after the delete C is there. The selection goes to the group that
        // took the deleted one's place.
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().at(1).id));
        store->setEditorSelection(std::nullopt);
        view.deleteGroup(); // nothing selected: nothing happens
        QCOMPARE(store->groups().size(), 2);
    }

    void reorder_data()
    {
        QTest::addColumn<QList<int>>("sources");
        // A gap between rows, counted before the moved rows are taken out: with four rows, 0 is
        // above the first and 4 below the last.
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        QTest::newRow("third to top") << QList<int>{2} << 0 << u"C A B D"_s;
        QTest::newRow("first to end") << QList<int>{0} << 4 << u"B C D A"_s;
        // Gap 2 lies between B and C. Taking A out first and then inserting at index 2 would
        // wrongly give B C A D.
        QTest::newRow("first below second") << QList<int>{0} << 2 << u"B A C D"_s;
        QTest::newRow("onto itself") << QList<int>{1} << 1 << u"A B C D"_s;
        // A and C leave their places and arrive together, still in their old order.
        QTest::newRow("two rows") << QList<int>{0, 2} << 4 << u"B D A C"_s;
        // No row has index 9, so the move is dropped.
        QTest::newRow("out of range") << QList<int>{9} << 0 << u"A B C D"_s;
    }
    void reorder()
    {
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, order);
        makeGroups({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        EditorView view(store.get(), running.get(), &login);
        view.groupList()->moveGroups(sources, destination);
        QCOMPARE(fileNames().join(u' '), order);
        // The numbers that rows show start at 1 and have to follow the new order.
        for (int i = 0; i < view.groupList()->rows().size(); ++i)
            QCOMPARE(view.groupList()->rows().at(i)->position(), i + 1);
    }

    // A group dropped on the sidebar's "Groups" header goes to the top; other drops there do nothing.
    void dropOnHeader()
    {
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        EditorView view(store.get(), running.get(), &login);
        auto *header = view.findChild<QWidget *>(u"groupsHeader"_s);
        QVERIFY(header);
        // Sends the pair of events that a real drag ends with, at the middle of the header. The
        // MIME data only has to live through both calls, as the events merely point to it.
        const auto dropOnHeader = [header](const QString &format, const QByteArray &data) {
            QMimeData mime;
            mime.setData(format, data);
            const QPointF at(header->width() / 2, header->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(header, &enter);
            QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(header, &drop);
            return drop.isAccepted();
        };
        // The payload is the row's index as text, counted from 0: "2" is C, which goes to the top.
        QVERIFY(dropOnHeader(QString::fromLatin1(GroupRow::mimeType), "2"));
        QCOMPARE(fileNames().join(u' '), u"C A B"_s);
        dropOnHeader(u"text/uri-list"_s, "file:///usr/share/applications/xterm.desktop");
        QCOMPARE(fileNames().join(u' '), u"C A B"_s);
    }

    // A refused change puts the check mark back to what the session will do.
    void loginToggleReverts()
    {
        EditorView view(store.get(), running.get(), &login);
        QAction *launch = view.settingsMenu()->launchAtLogin();
        QCOMPARE(launch->text(), u"Launch at login"_s);
        QVERIFY(!launch->isChecked());
        launch->trigger();
        QVERIFY(login.enabled);
        QVERIFY(launch->isChecked());
        // From here on the fake refuses changes. The second trigger takes the check mark away, the
        // change fails, and the mark has to return.
        login.fail = true;
        launch->trigger();
        QVERIFY(login.enabled);
        QVERIFY(launch->isChecked());
        // One call for each trigger: putting the mark back must not ask the login item again.
        QCOMPARE(login.calls, 2);
    }

    /// Every widget Tab visits from the first, once round.
    static QList<QWidget *> tabChain(QWidget *window)
    {
        // Presses Tab on whatever has the focus until a widget comes up a second time or nothing
        // has the focus. The limit of 200 ends the loop if neither happens.
        QList<QWidget *> chain;
        QTest::keyClick(window, Qt::Key_Tab);
        for (int i = 0; i < 200; ++i) {
            QWidget *w = QApplication::focusWidget();
            if (!w || chain.contains(w))
                break;
            chain << w;
            QTest::keyClick(w, Qt::Key_Tab);
        }
        return chain;
    }
    // Goes by the name that a screen reader gets and compares only its start, so "Group 1, Work"
    // also finds a row whose name goes on with its shortcut. Gives null if none fits.
    static QWidget *named(const QList<QWidget *> &widgets, const QString &name)
    {
        for (QWidget *w : widgets)
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w); a && a->text(QAccessible::Name).startsWith(name))
                return w;
        return nullptr;
    }

    // Each control of the editor: Tab reaches it, it has a name for screen readers, and
    // buttons act on Enter and Space.
    void editorKeyboardAndScreenReaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("button");
        QTest::newRow("sidebar row: number, name, shortcut") << u"Group 1, Work"_s << false;
        QTest::newRow("second sidebar row") << u"Group 2, Mail"_s << false;
        QTest::newRow("new group") << u"New group"_s << true;
        QTest::newRow("delete group") << u"Delete group"_s << true;
        QTest::newRow("settings") << u"Settings"_s << true;
        QTest::newRow("name field") << u"Group name"_s << false;
        QTest::newRow("open shortcut recorder") << u"Open shortcut: Super+1"_s << true;
        QTest::newRow("clear the open shortcut") << u"Clear open shortcut"_s << true;
        QTest::newRow("add running app") << u"add running app"_s << true;
        QTest::newRow("add apps") << u"add apps"_s << true;
        QTest::newRow("remove an app") << u"Remove XTerm from group"_s << true;
        QTest::newRow("open all") << u"Open all apps of Work"_s << true;
        QTest::newRow("hide all") << u"Hide all apps of Work"_s << true;
        QTest::newRow("quit all") << u"Quit all apps of Work"_s << true;
    }
    void editorKeyboardAndScreenReaders()
    {
        QFETCH(QString, name);
        QFETCH(bool, button);
        makeGroups({u"Work"_s, u"Mail"_s});
        QList<AppGroup> groups = store->groups();
        AppItem xterm;
        xterm.bundleID = u"debian-xterm"_s;
        xterm.name = u"XTerm"_s;
        xterm.path = u"/nowhere/debian-xterm.desktop"_s;
        groups.first().apps = {xterm};
        // The shortcut is what the recorder's row above expects to be read as "Super+1"; without
        // one there would be nothing to clear either.
        groups.first().hotkey = Hotkey{18, 0x100, u"1"_s};
        // Stands in for the real file dialog, which would block the test. It answers that no app
        // was chosen, and is taken out again at the end.
        GroupDetailView::setAppChooser([](QWidget *) { return QStringList(); });
        // Each key gets a new view on the same groups, since a button such as "Delete group"
        // changes them when it works.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            store->setGroups(groups); // what the last key did is undone
            store->setEditorSelection(groups.first().id);
            EditorView view(store.get(), running.get(), &login);
            view.resize(780, 900);
            view.show();
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            const QList<QWidget *> chain = tabChain(&view);
            QWidget *control = named(chain, name);
            if (!control && name.startsWith(u"Group 2"_s)) {
                // The list is one stop, at the selected group; Down goes to the next.
                QWidget *first = named(chain, u"Group 1"_s);
                QVERIFY(first);
                first->setFocus(Qt::TabFocusReason);
                QTest::keyClick(first, Qt::Key_Down);
                // The focused row goes through the same check by name, so Down must have landed on
                // the right group.
                control = named({QApplication::focusWidget()}, name);
            }
            QVERIFY2(control, qPrintable(u"The keyboard does not reach \""_s + name + u"\""_s));
            // Rows and fields only have to be reachable and named; what keys do on a row is
            // covered by sidebarKeys.
            if (!button)
                return;
            auto *b = qobject_cast<QAbstractButton *>(control);
            QVERIFY(b);
            QCOMPARE(QAccessible::queryAccessibleInterface(control)->role(), QAccessible::Button);
            // The menus these open would wait for a click: their buttons' signal is enough.
            QSignalSpy acted(b, &QAbstractButton::clicked);
            // Walking the chain left the focus elsewhere, so it is put on the control before the
            // key is pressed.
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, key);
            QCOMPARE(acted.size(), 1);
            // A menu left open would take the keys of the next round.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
        GroupDetailView::setAppChooser({});
    }

    // Tab reads the sidebar from the top, then the group from the top: the list of groups is
    // one stop, at the selected group, and rows or apps made again later keep their place.
    void editorTabFollowsReadingOrder()
    {
        // Five groups, so a list that took one Tab stop per row would show up clearly in the
        // sidebar's stops.
        makeGroups({u"Work"_s, u"Mail"_s, u"Music"_s, u"Games"_s, u"Chat"_s});
        QList<AppGroup> groups = store->groups();
        groups.first().hotkey = Hotkey{18, 0x100, u"1"_s};
        store->setGroups(groups);
        store->setEditorSelection(groups.at(1).id);
        EditorView view(store.get(), running.get(), &login);
        view.resize(780, 900);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // After the editor was made: an app joins the group, and a rename makes the rows anew.
        AppItem xterm;
        xterm.bundleID = u"debian-xterm"_s;
        xterm.name = u"XTerm"_s;
        xterm.path = u"/nowhere/debian-xterm.desktop"_s;
        groups = store->groups();
        groups[1].apps = {xterm};
        groups[1].name = u"Post"_s;
        store->setGroups(groups);
        // Lets work that the change has posted run before the order is read.
        QCoreApplication::processEvents();

        const QList<QWidget *> round = tabRound(&view);
        QWidget *row = named(round, u"Group 2, Post"_s);
        QVERIFY(row);
        // The round may begin at any widget. Turned so that it starts at the selected row, it can
        // be compared from the top of the sidebar.
        const QList<QWidget *> chain = startingAt(round, row);
        QWidget *detail = view.detail();
        // Index of the first stop inside the group's page. If there is none it equals the size of
        // the chain, which the next check catches.
        const qsizetype firstInDetail = std::find_if(chain.cbegin(), chain.cend(), [detail](QWidget *w) { return detail->isAncestorOf(w); }) - chain.cbegin();
        QCOMPARE_LT(firstInDetail, chain.size());
        QStringList sidebar, faults;
        for (qsizetype i = 0; i < chain.size(); ++i) {
            if (i < firstInDetail)
                sidebar << QAccessible::queryAccessibleInterface(chain.at(i))->text(QAccessible::Name);
            else if (!detail->isAncestorOf(chain.at(i)))
                faults << u"back in the sidebar: "_s + describeStop(chain.at(i));
        }
        // Of the five rows only the selected one is listed, under its new name.
        QCOMPARE(sidebar, (QStringList{u"Group 2, Post, opens with Super+2"_s, u"New group"_s, u"Delete group"_s, u"Settings"_s}));
        faults += readingOrderFaults(chain.mid(firstInDetail));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QCOMPARE(QAccessible::queryAccessibleInterface(chain.at(firstInDetail))->text(QAccessible::Name), u"Group name"_s);
        QVERIFY(named(chain, u"Remove XTerm from group"_s));
    }

    // Enter and Space on a sidebar row select its group, Up and Down step to the next, and
    // the keyboard stays in the list as its rows are made again; a new group's name takes it.
    void sidebarKeys()
    {
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        EditorView view(store.get(), running.get(), &login);
        view.resize(780, 600);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Taken from the store up front: IDs stay the same while the rows that stand for them are
        // replaced.
        const QList<QUuid> ids{store->groups().at(0).id, store->groups().at(1).id, store->groups().at(2).id};
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(ids.at(0)));
        GroupRow *second = view.groupList()->rows().at(1);
        second->setFocus(Qt::TabFocusReason);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Space);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(ids.at(1)));
        // The key goes to whatever has the focus now, because selecting may have replaced the row
        // that "second" points to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(ids.at(2)));
        auto *focused = qobject_cast<GroupRow *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->id(), ids.at(2));
        QTest::keyClick(focused, Qt::Key_Up);
        // The first Up goes from C to B, this one on to A.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(ids.at(0)));

        // Finds the button by the name a screen reader gets. The loop has to end after the click,
        // which changes the widgets.
        for (QAbstractButton *b : view.findChildren<QAbstractButton *>())
            if (b->accessibleName() == u"New group"_s && b->isVisible()) {
                b->setFocus(Qt::TabFocusReason);
                QTest::keyClick(b, Qt::Key_Return);
                break;
            }
        QCOMPARE(store->groups().size(), 4);
        auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(name);
        // What is typed replaces the given name.
        QVERIFY(!name->text().isEmpty());
        QCOMPARE(name->selectedText(), name->text());
        QTest::keyClicks(name, u"Music"_s);
        // Each typed letter reaches the store, without Enter or leaving the field.
        QCOMPARE(store->groups().last().name, u"Music"_s);
    }

    // What a screen reader finds in the editor: every text that shows, in its own words, the
    // headings as headings, and each control under a name no other control in the window has
    // (three shortcut rows, two launches of one browser with their URLs).
    void screenReaderReadsTheEditor_data()
    {
        QTest::addColumn<bool>("withGroups");
        QTest::newRow("a group with a browser") << true;
        QTest::newRow("no groups") << false;
    }
    void screenReaderReadsTheEditor()
    {
        QFETCH(bool, withGroups);
        if (withGroups) {
            makeGroups({u"Work"_s, u"Mail"_s});
            QList<AppGroup> groups = store->groups();
            AppItem firefox;
            firefox.bundleID = u"firefox"_s;
            firefox.name = u"Firefox"_s;
            firefox.path = u"/nowhere/firefox.desktop"_s;
            // Two launches with the same two URLs. Their fields can only be told apart by the
            // number of the URL and of the profile, as in "URL 2 for Firefox, profile 2".
            for (int i = 0; i < 2; ++i) {
                ProfileLaunch launch;
                launch.urlList = {u"mail.example.com"_s, u"calendar.example.com"_s};
                firefox.profileLaunches.append(launch);
            }
            AppItem xterm;
            xterm.bundleID = u"debian-xterm"_s;
            xterm.name = u"XTerm"_s;
            xterm.path = u"/nowhere/debian-xterm.desktop"_s;
            groups.first().apps = {firefox, xterm};
            groups.first().hotkey = Hotkey{18, 0x100, u"1"_s};
            groups.first().hideHotkey = Hotkey{18, 0x900, u"1"_s};
            groups.first().quitHotkey = Hotkey{18, 0x300, u"1"_s};
            // The second group has no hide and no quit shortcut, which leaves two empty recorders
            // for the check at the end.
            groups.last().hideHotkey.reset();
            groups.last().quitHotkey.reset();
            store->setGroups(groups);
            store->setEditorSelection(groups.first().id);
        }
        EditorView view(store.get(), running.get(), &login);
        view.resize(780, 1400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QStringList problems = accessibilityProblems(&view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        QStringList headings, names;
        for (const AccessibleNode &n : visibleAccessibleNodes(&view)) {
            if (n.role == QAccessible::Heading)
                headings << n.name;
            names << n.name;
        }
        // Sorted, as only the set of headings matters here, not where they stand.
        headings.sort();
        if (!withGroups) {
            QCOMPARE(headings, (QStringList{u"Groups"_s, u"Start your first group"_s}));
            return;
        }
        QCOMPARE(headings, (QStringList{u"Apps"_s, u"Groups"_s}));
        // "Group 01 / 02" is the first of two groups, both numbers padded. "0 of 2 open" counts
        // Firefox and XTerm, neither of which the fake workspace has running.
        for (const QString &name : {u"Clear open shortcut"_s, u"Clear hide shortcut"_s, u"Clear quit shortcut"_s,
                                    u"URL 1 for Firefox, profile 1"_s, u"URL 2 for Firefox, profile 2"_s, u"Group 01 / 02"_s,
                                    u"Opens all apps"_s, u"0 of 2 open"_s})
            QVERIFY2(names.contains(name), qPrintable(name));

        // The second group: its empty hide and quit recorders are told apart too.
        store->setEditorSelection(store->groups().last().id);
        const QStringList again = accessibilityProblems(&view);
        QVERIFY2(again.isEmpty(), qPrintable(again.join(u'\n')));
    }

    // A sidebar row is a list item that says whether it is selected, and "press" selects it.
    void sidebarRowsSelectByAction()
    {
        makeGroups({u"A"_s, u"B"_s});
        EditorView view(store.get(), running.get(), &login);
        view.show();
        // Rows that were replaced wait for deletion in the event loop. Until they are gone the
        // list could count them as children, and it would not have exactly two.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows made before showing
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.groupList());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface *second = list->child(1);
        QCOMPARE(second->role(), QAccessible::ListItem);
        QVERIFY(second->state().selectable);
        QVERIFY(second->text(QAccessible::Description).contains(u"Alt+Up"_s)); // moving is found by ear too
        QVERIFY(!second->state().selected);
        QVERIFY(list->child(0)->state().selected);
        QVERIFY(second->actionInterface());
        QVERIFY(second->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Selects through the accessibility interface alone, with neither mouse nor keyboard.
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().at(1).id));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Asked for again, since the rows, and with them the interfaces held above, may have been
        // replaced by the selection.
        list = QAccessible::queryAccessibleInterface(view.groupList());
        QCOMPARE(list->childCount(), 2);
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }

    // A shortcut that the desktop refuses is said out loud as its line appears, once.
    void clashLineIsAnnounced()
    {
        makeGroups({u"A"_s});
        EditorView view(store.get(), running.get(), &login);
        view.show();
        // Starts listening only after the view is shown, so that announcements made on opening are
        // not counted.
        AccessibleEventLog log;
        keys.taken.insert({19, 0x900});
        // Runs also when a check fails and leaves early; the set belongs to the service that all
        // tests share.
        const auto restore = qScopeGuard([this] { keys.taken.clear(); });
        AppGroup g = store->groups().first();
        g.hideHotkey = Hotkey{19, 0x900, u"2"_s};
        store->setGroups({g});
        const QString line = view.detail()->clashText(GroupHotkeyAction::hide);
        QVERIFY(line.endsWith(u"Try another."_s));
        // Exactly one announcement, word for word the line that is shown.
        QCOMPARE(log.alertTexts(), QStringList{line});
        log.clear();
        g.name = u"Renamed"_s; // the same failure, the view synced again: no second announcement
        store->setGroups({g});
        QCOMPARE(view.detail()->clashText(GroupHotkeyAction::hide), line);
        QVERIFY(log.alertTexts().isEmpty());
    }

    // "Delete group" offers "Undo" for a while: the delete is saved at once, and the undo
    // puts the group back at its place with its apps and shortcuts, saved and selected.
    void undoDelete()
    {
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        QList<AppGroup> groups = store->groups();
        AppItem xterm;
        xterm.bundleID = u"debian-xterm"_s;
        xterm.name = u"XTerm"_s;
        xterm.path = u"/nowhere/debian-xterm.desktop"_s;
        groups[1].apps = {xterm};
        groups[1].hideHotkey = Hotkey{18, 0xB00, u"2"_s};
        store->setGroups(groups);
        // Copied after the app and the shortcut were set, so that the comparison after the undo
        // covers the whole group.
        const AppGroup b = store->groups().at(1);
        EditorView view(store.get(), running.get(), &login);
        view.show();
        store->setEditorSelection(b.id);
        AccessibleEventLog log;

        view.deleteGroup();
        // The file lacks B at once, while the offer to undo is still up. Closing the editor now
        // would therefore keep the delete.
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s}));
        QVERIFY(view.undoNotice()->isVisible());
        QCOMPARE(log.alertTexts(), QStringList{u"“B” deleted"_s});
        QCOMPARE(view.undoButton()->accessibleName(), u"Undo deleting B"_s);
        QCOMPARE(view.undoButton()->text(), u"Undo"_s);

        QTest::mouseClick(view.undoButton(), Qt::LeftButton);
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        QCOMPARE(store->groups().at(1), b);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(b.id));
        QVERIFY(view.undoNotice()->isHidden());
        // Having the shortcut back in the group is not enough: it has to be registered with the
        // desktop again.
        QVERIFY(keys.live.values().contains(FakeGlobalKeyService::Combo(18, 0xB00)));

        // Ctrl+Z in the editor does the same.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.deleteGroup();
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s}));
        // Deleting may leave nothing with the focus; the key then goes to the view itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));

        // Unused, the offer ends after its time; then nothing is undone.
        view.deleteGroup();
        QVERIFY(view.undoNotice()->isVisible());
        // Checks the time from both sides: 1.5 seconds before the end the offer still stands, and
        // it has to be gone within the 3 seconds after that.
        QTest::qWait(EditorView::kUndoMs - 1500);
        QVERIFY(view.undoNotice()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view.undoNotice()->isHidden(), 3000);
        // Called directly, because the button is hidden by now. The offer has ended, so B must
        // stay deleted.
        view.undoDelete();
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s}));
    }

    // Alt+Up and Alt+Down move the group of the row with the keyboard, which stays on it;
    // the order is saved. At either end nothing moves.
    void altArrowsReorder()
    {
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        EditorView view(store.get(), running.get(), &login);
        view.resize(780, 600);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QUuid c = store->groups().at(2).id;
        GroupRow *row = view.groupList()->rows().at(2);
        row->setFocus(Qt::TabFocusReason);
        // Asks for the focus at each step, as a move makes the rows anew and the old pointer no
        // longer counts. Gives null if the focus is not on a row.
        const auto focusedRow = [] { return qobject_cast<GroupRow *>(QApplication::focusWidget()); };

        QTest::keyClick(row, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s, u"B"_s}));
        QVERIFY(focusedRow());
        QCOMPARE(focusedRow()->id(), c);
        QTest::keyClick(focusedRow(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(fileNames(), (QStringList{u"C"_s, u"A"_s, u"B"_s}));
        // C is at the top already, so the order stays.
        QTest::keyClick(focusedRow(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(fileNames(), (QStringList{u"C"_s, u"A"_s, u"B"_s}));
        QTest::keyClick(focusedRow(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"C"_s, u"B"_s}));
        QCOMPARE(focusedRow()->id(), c);
        // The row shows its new place, counted from 1.
        QCOMPARE(focusedRow()->position(), 2);
        QTest::keyClick(focusedRow(), Qt::Key_Down, Qt::AltModifier);
        // The key before this one took C to the end; this one finds it there and changes nothing.
        QTest::keyClick(focusedRow(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(fileNames(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    }

    // An editor opened with no groups (a first start) shows its empty state, and no "+" has
    // the keyboard: Enter makes no group until the user moves to one, then it does.
    void emptyEditorMakesNoGroupOnEnter()
    {
        store->setGroups({});
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        controller.show();
        controller.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(controller.window()));
        QVERIFY(controller.view()->showsEmptyState());
        QWidget *focused = QApplication::focusWidget();
        // With nothing focused the key goes to the window, where a default button would react to
        // it.
        QTest::keyClick(focused ? focused : controller.window(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : controller.window(), Qt::Key_Space);
        QCOMPARE(store->groups().size(), 0);
        // Shows that the button can be reached with Tab before it is given the focus directly.
        const QList<QWidget *> chain = tabRound(controller.window());
        QWidget *create = named(chain, u"Create your first group"_s);
        QVERIFY(create);
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Return);
        QCOMPARE(store->groups().size(), 1);
    }

    // The editor opened for a group just made (the panel's "+") gives its name field the
    // keyboard, not the first group's row, with the given name selected.
    void groupJustMadeIsNamedFirst()
    {
        makeGroups({u"A"_s, u"B"_s});
        const QUuid id = store->addGroup().id;
        // The new group is the third, so neither its page nor its name field could come up just by
        // the editor choosing the first group.
        store->setEditorSelection(id);
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        controller.show();
        // Asked for before the window is active. The focus can only arrive once it is, which is
        // why the check below keeps trying.
        controller.focusGroupName();
        controller.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(controller.window()));
        QVERIFY(controller.view()->detail());
        QTRY_COMPARE(QApplication::focusWidget(), controller.view()->detail()->nameField());
        // Selected once the window is active, so that typing replaces the given name.
        QLineEdit *name = controller.view()->detail()->nameField();
        QVERIFY(!name->text().isEmpty());
        QCOMPARE(name->selectedText(), name->text());
    }

    // Half of a 1366 x 768 screen holds the editor without cutting anything off, also with a
    // long name, many apps and a browser's URLs.
    void fitsHalfALaptopScreen()
    {
        makeGroups({u"Café & Musique — Écoute du soir avec des amis très chers"_s, u"B"_s});
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        controller.show();
        QWidget *window = controller.window();
        // Half of 1366 is 683. Both the hint and the minimum that is set have to allow it, or the
        // resize below would end up wider.
        QVERIFY(window->minimumSizeHint().width() <= 683);
        QVERIFY(window->minimumSize().width() <= 683);
        window->resize(683, 768);
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), QSize(683, 768));
        GroupDetailView *detail = controller.view()->detail();
        QVERIFY(detail);
        QWidget *page = detail->widget();
        // The page sits inside the detail view and could be squeezed below what it needs without
        // the window showing it, so its width is checked by itself.
        QVERIFY2(page->width() >= page->minimumSizeHint().width(),
                 qPrintable(u"detail page %1 wide, needs %2"_s.arg(page->width()).arg(page->minimumSizeHint().width())));
        // The right edge of the detail view in the window's coordinates: beyond 683 it would be
        // cut off.
        QVERIFY(detail->mapTo(window, QPoint(detail->width(), 0)).x() <= 683);
    }

    void windowIsKeptAndReused()
    {
        makeGroups({u"A"_s});
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        // The controller makes its window on the first show(), not when it is constructed.
        QVERIFY(!controller.window());
        controller.show();
        QWidget *first = controller.window();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), u"Ostrel"_s);
        QVERIFY2(!first->windowIcon().pixmap(32).isNull(), "the editor window has Ostrel's icon");
        QCOMPARE(controller.view()->minimumSize(), QSize(EditorView::kMinimumWidth, EditorView::kMinimumHeight));
        // Closing only hides the window at first. Shown again straight away, it has to be the same
        // object.
        first->close();
        QVERIFY(!first->isVisible());
        controller.show();
        QCOMPARE(controller.window(), first);
        QVERIFY(first->isVisible());
    }

    // A closed editor lets go of its window and everything in it. What was typed just before
    // closing is in the groups file, and the window made again shows it, with the same group
    // selected, the size and the place it was left at.
    void closedEditorIsReleasedAndMadeAgain_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::newRow("first group") << 0 << u" renamed"_s;
        QTest::newRow("last group") << 2 << u"-2"_s;
    }
    void closedEditorIsReleasedAndMadeAgain()
    {
        QFETCH(int, selected);
        QFETCH(QString, typed);
        makeGroups({u"A"_s, u"B"_s, u"C"_s});
        const QUuid id = store->groups().at(selected).id;
        const QString name = store->groups().at(selected).name + typed;
        store->setEditorSelection(id);
        // Counted before the controller exists. The same number after the release means that no
        // widget of the editor is left, not even one without a parent.
        const qsizetype widgetsBefore = QApplication::allWidgets().size();

        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        // Without the delay the release comes as soon as the event loop runs again.
        controller.setReleaseDelay(0);
        QSignalSpy released(&controller, &EditorWindowController::released);
        controller.show();
        // These turn null when the widgets are deleted, which plain pointers would not show.
        QPointer<QWidget> window = controller.window();
        QPointer<QLineEdit> field = controller.view()->detail()->nameField();
        window->resize(900, 700);
        window->move(40, 30);
        // The expected name is the old one with the typed text at its end, such as "A renamed".
        QTest::keyClicks(field, typed);
        window->close(); // at once: nothing may be waiting to be saved

        QVERIFY(released.wait());
        QVERIFY(window.isNull());
        QVERIFY(field.isNull());
        QVERIFY(!controller.window());
        // The window is gone from the controller too, so the next show() has to make another and
        // fill it from the store.
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        QCOMPARE(fileNames().at(selected), name);

        controller.show();
        QVERIFY(controller.window() && controller.window()->isVisible());
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(id));
        QCOMPARE(controller.view()->detail()->nameField()->text(), name);
        QCOMPARE(controller.window()->size(), QSize(900, 700));
        QCOMPARE(controller.window()->pos(), QPoint(40, 30));
    }

    // A dialog running its own event loop may sit on top of the window's widgets: the
    // closed window waits until no dialog runs.
    void releaseWaitsForADialog()
    {
        makeGroups({u"A"_s});
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        controller.setReleaseDelay(0);
        QSignalSpy released(&controller, &EditorWindowController::released);
        controller.show();
        QPointer<QWidget> window = controller.window();
        // Shown as modal without exec(), so the test goes on while the dialog counts as open.
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        window->close();
        // With a delay of 0 this is ample time for a release, so the window still being there is
        // due to the dialog.
        QTest::qWait(50);
        QVERIFY(window);
        QCOMPARE(released.size(), 0);
        dialog.close();
        // Closing the dialog is all it takes; the editor is not closed a second time.
        QVERIFY(released.wait());
        QVERIFY(window.isNull());
    }
};

QTEST_MAIN(TestEditorView)
#include "tst_editorview.moc"
