/*
 * Drives the group editor's widget and the "Add apps" dialog as a user would, by typing, dropping
 * files and triggering menus, then checks both the stored group and what is on screen. Each test
 * makes a group in a GroupStore kept in a temporary folder, opens a GroupDetailView on that
 * group's binding and compares the two sides. Shortcuts go to a fake key service and running apps
 * come from a fake workspace, so no real grabs or windows are involved. Both fakes are installed
 * once for the whole run, while folder, store and RunningApps are made anew around each test.
 */
#include "AccessibleTree.h"
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "editor/AppChooserDialog.h"
#include "editor/AppListEdits.h"
#include "editor/AppRow.h"
#include "editor/GroupDetailView.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "style/TextLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in declaration order and calls a slot ending in _data first, to
// fill the table for the slot of the same name. Helpers must stay outside the slots section, or
// they would be run as tests.
class TestGroupDetail : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // The shared HotkeyManager and Workspace keep using these two fakes between tests, so they are
    // plain members that live as long as the test object. Combinations put into keys.taken are
    // refused as if another client held them.
    FakeGlobalKeyService keys;
    FakeWorkspace workspace;
    std::unique_ptr<GroupStore> store;
    std::unique_ptr<RunningApps> running;

    // Writes a desktop file into the test's folder and returns its path. The app name is the part
    // of the file name before the first dot, so "one.desktop" gives "one", which is what names()
    // later reports. It stops with qFatal because QVERIFY returns without a value and cannot be
    // used in a function that returns one.
    QString entry(const QString &name, const QByteArray &type = "Application")
    {
        const QString path = dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // Exec and URL are both written whatever the type, so the same body serves an Application
        // and a Link, and only Type tells them apart.
        f.write("[Desktop Entry]\nType=" + type + "\nName=" + name.section(u'.', 0, 0).toUtf8() + "\nExec=true\nURL=https://example.com\n");
        return path;
    }
    // Returns the id and not the group, because an AppGroup is a copy that goes stale; tests read
    // the current state through store->binding(id).
    QUuid group(const QString &name, int apps = 0)
    {
        // The name set on this copy reaches the store only through setGroups, which replaces the
        // whole list. Writing to last() relies on addGroup having appended the new group.
        AppGroup g = store->addGroup();
        g.name = name;
        QList<AppGroup> groups = store->groups();
        groups.last() = g;
        store->setGroups(groups);
        // Apps go in one at a time, so the app at index i is called "app" plus i; the move tests
        // compare against that order.
        for (int i = 0; i < apps; ++i)
            AppListEdits::add(*store->binding(g.id), {entry(QStringLiteral("app%1.desktop").arg(i))});
        return g.id;
    }
    // The view gets raw pointers to the store and to RunningApps. Tests hold it in a local
    // variable, so it is gone before cleanup() releases both. It is shown so that layout and
    // visibility can be checked.
    std::unique_ptr<GroupDetailView> view(const QUuid &id)
    {
        auto v = std::make_unique<GroupDetailView>(*store->binding(id), store.get(), running.get());
        v->resize(520, 900);
        v->show();
        return v;
    }
    // Reads the order from the store and not from the rows, so a test sees what would be saved
    // even if the view showed something else.
    QStringList names(const QUuid &id)
    {
        QStringList out;
        for (const AppItem &a : store->binding(id)->get().apps)
            out << a.name;
        return out;
    }

private Q_SLOTS:
    // Test mode moves QStandardPaths to separate locations, which keeps the run away from the
    // user's own settings. It has to be on before anything asks for a path.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
        Workspace::setService(&workspace);
    }
    // Runs before each test and again before each data row, so the rows of move() do not see each
    // other's groups. The folder comes first because the store's file lies in it, and the fakes
    // are emptied before the store and RunningApps are built on them.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("Tavrin")));
        markShortcutMigrationsDone();
        keys.taken.clear();
        workspace.apps.clear();
        store = std::make_unique<GroupStore>(dir->filePath(QStringLiteral("Tavrin/groups.json")), &HotkeyManager::shared());
        running = std::make_unique<RunningApps>(&workspace);
    }
    // A failed check leaves a test early, before it can put the usual key service back. Setting it
    // here keeps the next test from starting with that test's local service.
    void cleanup()
    {
        running.reset();
        store.reset();
        HotkeyManager::shared().setService(&keys);
    }

    // Numbers are padded to two digits but never cut: 3 of 12 reads "03 / 12", while 100 of 101
    // keeps its three digits.
    void numberLine_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("third of twelve") << 3 << 12 << u"Group 03 / 12"_s;
        QTest::newRow("first of one") << 1 << 1 << u"Group 01 / 01"_s;
        QTest::newRow("past 99") << 100 << 101 << u"Group 100 / 101"_s;
    }
    void numberLine()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(GroupDetailView::numberLine(position, count), text);
    }

    // The view opens on the third of twelve groups. Removing the first one makes it the second of
    // eleven, and the text must follow at once, with no sync() call and no turn of the event loop.
    void numberLineFollowsTheStore()
    {
        QList<QUuid> ids;
        for (int i = 0; i < 12; ++i)
            ids << group(QStringLiteral("G%1").arg(i));
        auto v = view(ids.at(2));
        QCOMPARE(v->numberText(), u"Group 03 / 12"_s);
        store->removeGroup(ids.at(0));
        QCOMPARE(v->numberText(), u"Group 02 / 11"_s);
    }

    // The hide/show hint wraps instead of being cut at the recorder; a long name shrinks to
    // fit, and one too long even then keeps its whole text in the tooltip.
    void textsAreShownWhole()
    {
        const QUuid id = group(u"Work"_s);
        auto v = view(id);
        QCoreApplication::processEvents();
        const QList<TextLabel *> hints = v->findChildren<TextLabel *>(u"shortcutHint"_s);
        QCOMPARE(hints.size(), 3);
        for (TextLabel *hint : hints) {
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a smaller label would cut off its last line.
            QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()), qPrintable(hint->text()));
            // Guards the check above, which a label squeezed into a tall, very narrow column would
            // also pass.
            QVERIFY(hint->width() > 40);
        }
        // A font is sized either in pixels or in points, and pixelSize() is -1 for one sized in
        // points. The same choice is made for the shrunk font below, so the two numbers compare in
        // one unit.
        const int full = v->nameField()->font().pixelSize() > 0 ? v->nameField()->font().pixelSize()
                                                                 : v->nameField()->font().pointSize();
        QVERIFY(v->nameField()->toolTip().isEmpty());

        QTest::keyClicks(v->nameField(), u" and the long tail of errands"_s);
        QCoreApplication::processEvents();
        QLineEdit *name = v->nameField();
        const int shrunk = name->font().pixelSize() > 0 ? name->font().pixelSize() : name->font().pointSize();
        QVERIFY2(shrunk < full, "a long name is drawn smaller");
        QVERIFY(QFontMetrics(name->font()).horizontalAdvance(name->text()) <= name->contentsRect().width());
        QVERIFY(name->toolTip().isEmpty());

        // By now the name is too long even for the smaller font, so the tooltip must appear. It is
        // compared with the stored name, which also shows that the long text was saved whole.
        QTest::keyClicks(name, u" that goes on, and on, and on, past any window's width"_s);
        QCoreApplication::processEvents();
        QCOMPARE(name->toolTip(), store->binding(id)->get().name);
    }

    // A name that fits shows from its first letter, also while typed with the cursor after
    // its last, when the field is only a few pixels wider than the name.
    void fittingNameKeepsItsStart_data()
    {
        // The spare widths are small on purpose: a line edit scrolls to keep its cursor in sight,
        // and with little room after the last letter that scrolling could push the first one out.
        QTest::addColumn<int>("spare");
        for (int spare : {2, 3, 4, 5, 6, 8, 12})
            QTest::addRow("%d px to spare", spare) << spare;
    }
    void fittingNameKeepsItsStart()
    {
        QFETCH(int, spare);
        const QUuid id = group(u"Weekend errands and letters"_s);
        auto v = view(id);
        v->resize(600, 700);
        v->show();
        QCoreApplication::processEvents();
        QLineEdit *name = v->nameField();
        const int advance = QFontMetrics(name->font()).horizontalAdvance(name->text());
        // The view's width less the field's is what surrounds the field; adding the text's width
        // and the spare pixels gives the new view width. With a view of 600, a field of 500, a
        // text of 300 and 4 to spare, the view becomes 404 and the field 304. The check below
        // confirms that the field took up the whole change.
        v->resize(v->width() - name->contentsRect().width() + advance + spare, 700);
        QCoreApplication::processEvents();
        QCOMPARE(name->contentsRect().width(), advance + spare);
        name->setFocus();
        name->end(false);
        name->grab(); // lays the text out for the cursor where it is
        // Three pixels from the left edge, the nearest cursor position is 0 only if the text
        // starts there. Had it scrolled, a later position would come back.
        QVERIFY2(name->cursorPositionAt(QPoint(3, name->height() / 2)) == 0,
                 qPrintable(u"\"%1\" lost its start"_s.arg(name->text())));
        QVERIFY(name->toolTip().isEmpty());
    }

    // In "Add apps", Down leaves the search for the list and Enter adds the first match.
    void chooserByKeyboard()
    {
        QDir().mkpath(dir->filePath(u"share/applications"_s));
        for (const char *name : {"Calculator", "Calendar", "Terminal"}) {
            QFile f(dir->filePath(u"share/applications/%1.desktop"_s.arg(QString::fromLatin1(name).toLower())));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n");
        }
        // Built after the files are written, and given the folder above "applications", as with an
        // entry of XDG_DATA_DIRS.
        DesktopEntryIndex index({dir->filePath(u"share"_s)});
        {
            AppChooserDialog chooser(&index);
            chooser.show();
            // hasFocus() is true only in the active window, so the test waits for activation
            // before it checks where Down has moved the focus. The second dialog below checks no
            // focus and needs no wait.
            chooser.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&chooser));
            // A screen reader hears what the search field is for once it holds text.
            const QStringList problems = accessibilityProblems(&chooser);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            QCOMPARE(QAccessible::queryAccessibleInterface(chooser.searchField())->text(QAccessible::Name), u"Search installed apps"_s);
            QTest::keyClicks(chooser.searchField(), u"cal"_s);
            // "cal" matches Calculator and Calendar but not Terminal. Calculator sorts first, so
            // that is the row Down selects.
            QCOMPARE(chooser.visibleCount(), 2);
            QTest::keyClick(chooser.searchField(), Qt::Key_Down);
            QVERIFY(chooser.list()->hasFocus());
            QCOMPARE(chooser.selectedPaths(), QStringList{dir->filePath(u"share/applications/calculator.desktop"_s)});
        }
        {
            AppChooserDialog chooser(&index);
            chooser.show();
            QTest::keyClicks(chooser.searchField(), u"term"_s);
            // Enter is pressed in the search field with no row chosen beforehand; the first match
            // must be taken and the dialog accepted.
            QTest::keyClick(chooser.searchField(), Qt::Key_Return);
            QCOMPARE(chooser.result(), int(QDialog::Accepted));
            QCOMPARE(chooser.selectedPaths(), QStringList{dir->filePath(u"share/applications/terminal.desktop"_s)});
        }
    }

    // "Add apps" shows the icons the panel finds, and rows of the same name say which is which.
    void chooserRowsCanBeToldApart()
    {
        const QString apps = dir->filePath(u"share/applications"_s);
        QDir().mkpath(apps);
        QImage png(16, 16, QImage::Format_ARGB32);
        png.fill(Qt::red);
        const QString iconFile = dir->filePath(u"calc.png"_s);
        QVERIFY(png.save(iconFile));
        // Two entries share the name Calculator and one name is unique. Only the first has an icon
        // that can be found, so the others test the fallback.
        const QList<std::pair<QString, QByteArray>> entries = {
            {u"org.gnome.Calculator.desktop"_s, "Name=Calculator\nIcon=" + iconFile.toUtf8()},
            {u"kcalc.desktop"_s, "Name=Calculator\nIcon=no-such-icon-anywhere"},
            {u"editor.desktop"_s, "Name=Text Editor\nIcon=no-such-icon-anywhere"},
        };
        for (const auto &[file, lines] : entries) {
            QFile f(apps + u'/' + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nType=Application\nExec=true\n" + lines + "\n");
        }
        DesktopEntryIndex index({dir->filePath(u"share"_s)});
        AppChooserDialog chooser(&index);
        QHash<QString, QListWidgetItem *> byId;
        // The list keeps each entry's id under Qt::UserRole + 1. Rows are looked up by it because
        // the visible text is the same for two of them before the id is added.
        for (int i = 0; i < chooser.list()->count(); ++i)
            byId.insert(chooser.list()->item(i)->data(Qt::UserRole + 1).toString(), chooser.list()->item(i));
        QVERIFY(byId.contains(u"kcalc"_s) && byId.contains(u"org.gnome.Calculator"_s) && byId.contains(u"editor"_s));
        // The id appears as a second line only where the name occurs twice; Text Editor stays on
        // one line. For screen readers the line break becomes a comma.
        QCOMPARE(byId[u"kcalc"_s]->text(), u"Calculator\nkcalc"_s);
        QCOMPARE(byId[u"org.gnome.Calculator"_s]->text(), u"Calculator\norg.gnome.Calculator"_s);
        QCOMPARE(byId[u"editor"_s]->text(), u"Text Editor"_s);
        QCOMPARE(byId[u"kcalc"_s]->data(Qt::AccessibleTextRole).toString(), u"Calculator, kcalc"_s);
        // Every row has an icon, the entry's own where it has one.
        for (QListWidgetItem *item : std::as_const(byId))
            QVERIFY(!item->icon().isNull());
        // A red pixel in the middle shows that the icon came from the entry's own file and is not
        // the fallback.
        const QImage shown = byId[u"org.gnome.Calculator"_s]->icon().pixmap(16, 16).toImage();
        QCOMPARE(QColor(shown.pixel(8, 8)), QColor(Qt::red));
        // No stock icon on the dialog's buttons.
        for (QPushButton *button : chooser.findChildren<QPushButton *>())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
    }

    // The store is read between two bursts of typing, without Enter or a change of focus, so a
    // name saved only when editing finishes would fail at "Wo".
    void nameIsSavedOnEveryKeystroke()
    {
        const QUuid id = group(u""_s);
        auto v = view(id);
        QTest::keyClicks(v->nameField(), u"Wo"_s);
        QCOMPARE(store->binding(id)->get().name, u"Wo"_s);
        QTest::keyClicks(v->nameField(), u"rk"_s);
        QCOMPARE(store->binding(id)->get().name, u"Work"_s);
    }

    // add() returns how many apps were really added. The hint must go with the first app and come
    // back when the last one is removed.
    void dropHintOnlyWhileEmpty()
    {
        const QUuid id = group(u"G"_s);
        auto v = view(id);
        QVERIFY(v->dropHintVisible());
        QCOMPARE(v->countText(), u"0 of 0 open"_s);
        QCOMPARE(v->add({entry(u"one.desktop"_s)}), 1);
        QVERIFY(!v->dropHintVisible());
        QCOMPARE(v->appRows().size(), 1);
        v->removeApp(store->binding(id)->get().apps.first().uid);
        QVERIFY(v->dropHintVisible());
        QVERIFY(v->appRows().isEmpty());
    }

    // Bad input is skipped silently: folders, documents, links, a FIFO, remote URLs and
    // duplicates; the rest is added in drop order.
    void dropAddsOnlyApplications()
    {
        const QUuid id = group(u"G"_s);
        auto v = view(id);
        const QString one = entry(u"one.desktop"_s);
        const QString two = entry(u"two.desktop"_s);
        const QString link = entry(u"link.desktop"_s, "Link");
        // The folder and the FIFO carry the .desktop ending, so the name alone must not decide
        // what is accepted.
        const QString folder = dir->filePath(u"folder.desktop"_s);
        QDir().mkpath(folder);
        const QString text = dir->filePath(u"notes.txt"_s);
        QVERIFY(QFile(text).open(QIODevice::WriteOnly));
        const QString fifo = dir->filePath(u"fifo.desktop"_s);
        // Opening a FIFO for reading blocks until someone writes to it, so a drop that opened the
        // file before checking its kind would hang here.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // "one" is in the group already. The drop therefore holds both kinds of duplicate: an app
        // the group has, and "two" given twice in the same drop.
        v->add({one});

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(text), QUrl::fromLocalFile(link),
                      QUrl::fromLocalFile(fifo), QUrl(u"https://example.com/x.desktop"_s), QUrl::fromLocalFile(one),
                      QUrl::fromLocalFile(two), QUrl::fromLocalFile(two)});
        // The events go to the viewport, which is where a scroll area receives drags. The enter
        // event turns the drop state on, and the drop must turn it off again.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &enter);
        QVERIFY(v->dropState());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!v->dropState());
        QCOMPARE(names(id), (QStringList{u"one"_s, u"two"_s}));
    }

    // Three paths go in and two apps come out: the repeated path is dropped, while the copy in
    // another folder stays although its file name gives the same id.
    void duplicateNeedsSameIdAndPath()
    {
        const QUuid id = group(u"G"_s);
        const QString one = entry(u"one.desktop"_s);
        QDir().mkpath(dir->filePath(u"other"_s));
        const QString copy = dir->filePath(u"other/one.desktop"_s);
        QFile::copy(one, copy);
        QCOMPARE(AppListEdits::add(*store->binding(id), {one, one, copy}), 2); // same id, other path
    }

    // A step of -1 moves an app up and 1 moves it down. Moves past either end leave the order
    // alone, as the first two rows check.
    void move_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("order");
        QTest::newRow("first up") << 0 << -1 << u"app0 app1 app2"_s;
        QTest::newRow("last down") << 2 << 1 << u"app0 app1 app2"_s;
        QTest::newRow("middle up") << 1 << -1 << u"app1 app0 app2"_s;
        QTest::newRow("first down") << 0 << 1 << u"app1 app0 app2"_s;
    }
    void move()
    {
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(QString, order);
        const QUuid id = group(u"G"_s, 3);
        auto v = view(id);
        // move() takes the app's uid and not its index, so the index from the table is turned into
        // a uid first.
        v->move(store->binding(id)->get().apps.at(index).uid, step);
        QCOMPARE(names(id).join(u' '), order);
        QCOMPARE(v->appRows().size(), 3);
        QCOMPARE(v->ruleCount(), 2); // between rows, none after the last
    }

    void contextMenuMovesAndRemoves()
    {
        const QUuid id = group(u"G"_s, 2);
        auto v = view(id);
        QMenu *menu = v->appRows().at(0)->contextMenu();
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(0)->text(), u"Move up"_s);
        QCOMPARE(actions.at(1)->text(), u"Move down"_s);
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3)->text(), u"Remove from group"_s);
        actions.at(1)->trigger();
        QCOMPARE(names(id).join(u' '), u"app1 app0"_s);
        QCOMPARE(v->ruleCount(), 1);
        // The rows are fetched again after the move, because the row at index 0 before it no
        // longer stands for the same place in the list.
        v->appRows().at(1)->contextMenu()->actions().at(3)->trigger(); // app0, now second
        QCOMPARE(names(id), QStringList{u"app1"_s});
        QCOMPARE(v->ruleCount(), 0);
    }

    void clashTextUnderTheFailedRow()
    {
        // Must be in place before the group's shortcuts are set, since that is when they are
        // claimed. Digit 1 with 0x100 is refused, while the same key with 0x900 remains free for
        // hiding.
        keys.taken.insert({18, 0x100});
        const QUuid id = group(u"G"_s);
        AppGroup g = store->binding(id)->get();
        g.hotkey = Hotkey::digit(1, 0x100);
        g.hideHotkey = Hotkey::digit(1, 0x900);
        store->binding(id)->set(g);
        auto v = view(id);
        // The line says who holds the combination.
        QCOMPARE(v->clashText(GroupHotkeyAction::open), u"Taken by another client. Try another."_s);
        // The line it replaced is gone from sight at once, before the event loop deletes it
        // (a snapshot renders without one).
        for (const TextLabel *label : v->findChildren<TextLabel *>())
            QVERIFY(label->isHidden() || !label->text().startsWith(u"Already used"_s));
        QVERIFY(v->clashText(GroupHotkeyAction::hide).isEmpty());
        QVERIFY(v->clashText(GroupHotkeyAction::quit).isEmpty());

        keys.taken.clear();
        // Key code 18 is the digit 1 key, here under the label "&". It equals the hide shortcut in
        // code and modifiers, so the labels do not matter for the clash. Open keeps the
        // combination and hide is told who has it.
        g.hotkey = Hotkey{18, 0x900, u"&"_s};
        store->binding(id)->set(g);
        QVERIFY(v->clashText(GroupHotkeyAction::open).isEmpty());
        QCOMPARE(v->clashText(GroupHotkeyAction::hide), u"Used by G's open shortcut. Try another."_s);
        // With no holder known, the sentence falls back to a general wording.
        QCOMPARE(GroupDetailView::clashSentence({}), u"Already used by another group or app. Try another."_s);
    }

    // Without a global-shortcut service one notice stands for all rows.
    void noServiceShowsOneNotice()
    {
        UnavailableGlobalKeyService none(u"no X11 display"_s);
        HotkeyManager::shared().setService(&none);
        const QUuid id = group(u"G"_s);
        AppGroup g = store->binding(id)->get();
        g.hotkey = Hotkey::digit(1, 0x100);
        store->binding(id)->set(g);
        // The shortcut still counts as failed in the store; only the line under its row is left
        // out, because the notice already explains it.
        QVERIFY(!store->failedHotkeys().isEmpty());
        auto v = view(id);
        QVERIFY(v->clashText(GroupHotkeyAction::open).isEmpty());
        QVERIFY(v->unavailableNotice().contains(u"no X11 display"_s));
        // The replacement service is local to this test, so the shared manager must let go of it
        // before the function ends.
        HotkeyManager::shared().setService(&keys);
    }

    // On Sway, which gives apps no global shortcuts, the notice comes with this group's lines
    // for Sway's config and a button that copies them.
    void bindingLinesWhereTheCompositorBinds()
    {
        // Set before the view is made, so that it finds itself on Sway. It is an environment
        // variable of the whole process and is removed at the end, or later tests would see it
        // too.
        qputenv("SWAYSOCK", "/nonexistent/sway-ipc.sock");
        UnavailableGlobalKeyService none(u"Sway gives apps no global shortcuts"_s);
        HotkeyManager::shared().setService(&none);
        const QUuid id = group(u"G"_s);
        AppGroup g = store->binding(id)->get();
        g.hotkey = Hotkey::digit(1, 0x100);
        store->binding(id)->set(g);
        auto v = view(id);
        const QString lines = v->bindingLines();
        const QString gid = id.toString(QUuid::WithoutBraces);
        // The shortcut made from digit 1 and 0x100 is written as Mod4+1, and the command names the
        // group by its id without braces.
        QVERIFY2(lines.contains(u"bindsym Mod4+1 exec "_s) && lines.contains(u" open "_s + gid), qPrintable(lines));
        QVERIFY(lines.startsWith(u"# "_s)); // the group's name first
        QVERIFY(!lines.contains(u"paste these lines"_s)); // one group's lines, no header
        auto *shown = v->findChild<TextLabel *>(u"bindingLines"_s);
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), lines);
        v->copyBindingLines();
        // The copied text ends with a line break that the shown text lacks, so whatever follows it
        // in the config starts on a new line.
        QCOMPARE(QGuiApplication::clipboard()->text(), lines + u'\n');

        // Where Ostrel claims keys itself, there are no lines to paste.
        HotkeyManager::shared().setService(&keys);
        v->sync();
        QVERIFY(v->bindingLines().isEmpty());
        QVERIFY(!shown->isVisible());
        qunsetenv("SWAYSOCK");
    }

    void runningAppMenuFilterAndOrder()
    {
        const QUuid id = group(u"G"_s);
        AppListEdits::add(*store->binding(id), {entry(u"ingroup.desktop"_s)});
        const QString inGroupId = store->binding(id)->get().apps.first().bundleID;
        // Adds a running app and a desktop file for it. The running name and the entry's name can
        // differ: "Zed" runs, but its entry is called "zed".
        auto named = [&](const QString &bundleID, const QString &name, bool regular = true) {
            RunningApplication &app = workspace.add(bundleID, false, regular);
            app.localizedName = name;
            app.bundlePath = entry(bundleID + u".desktop"_s);
        };
        named(u"atom"_s, u"atom"_s);
        named(u"zed"_s, u"Zed"_s);
        named(u"emile"_s, u"Émile"_s);
        named(u"tray"_s, u"Tray thing"_s, false);
        named(u"ostrel"_s, u"Ostrel"_s);
        named(inGroupId, u"In group"_s);
        named(u""_s, u"No entry"_s);
        named(u"beta"_s, u"Beta"_s);
        named(u"beta"_s, u"Beta"_s); // a second instance
        auto v = view(id);
        QStringList titles;
        for (QAction *a : v->runningAppMenu()->actions())
            titles << a->text();
        // Of nine running apps five drop out: the non-regular one, Ostrel itself, the one already
        // in the group, the one without an id and the second Beta. The rest are in character code
        // order, so capitals precede small letters and "É" comes last.
        QCOMPARE(titles, (QStringList{u"Beta"_s, u"Zed"_s, u"atom"_s, u"Émile"_s}));
        // Index 1 is Zed. The group gets the name from its desktop entry, hence "zed" in small
        // letters.
        v->runningAppMenu()->actions().at(1)->trigger();
        QCOMPARE(names(id).last(), u"zed"_s);
    }

    void rememberAndForgetWhereTheWindowsAre()
    {
        const QUuid id = group(u"Desk"_s, 2);
        const AppGroup g = store->binding(id)->get();
        const InstanceHandle h = workspace.add(g.apps[0].bundleID).handle;
        WindowPlace place;
        place.output = u"DP-1"_s;
        place.outputArea = QRect(0, 0, 1920, 1080);
        place.frame = QRect(40, 50, 800, 600);
        workspace.windows[h] = {place};
        // Made again now that the workspace has an app and a window, so the view starts from a
        // RunningApps that was built with them present.
        running = std::make_unique<RunningApps>(&workspace);
        auto v = view(id);
        const auto button = [&](const QString &text) -> QAbstractButton * {
            for (QAbstractButton *b : v->findChildren<QAbstractButton *>())
                if (b->text() == text)
                    return b;
            return nullptr;
        };
        QAbstractButton *remember = button(u"Remember where these windows are"_s);
        QAbstractButton *forget = button(u"Forget"_s);
        QVERIFY(remember && forget);
        QVERIFY(forget->isHidden()); // nothing to forget yet

        remember->click();
        QCOMPARE(store->binding(id)->get().apps[0].places, QList<WindowPlace>{place});
        QVERIFY(store->binding(id)->get().apps[1].places.isEmpty()); // not running
        // The button may change only after the event loop has run, so this check is repeated for a
        // while, whereas the stored places are checked at once.
        QTRY_VERIFY(!forget->isHidden());

        forget->click();
        QVERIFY(store->binding(id)->get().apps[0].places.isEmpty());
        QTRY_VERIFY(forget->isHidden());

        // Nothing runs: nothing is remembered, and the editor says why.
        workspace.apps.clear();
        remember->click();
        QVERIFY(store->binding(id)->get().apps[0].places.isEmpty());
        QStringList texts;
        // Only visible labels count, since a message that is present but hidden would tell the
        // user nothing.
        for (TextLabel *label : v->findChildren<TextLabel *>())
            if (label->isVisible())
                texts << label->text();
        QVERIFY2(texts.contains(u"None of the apps of Desk is running."_s), qPrintable(texts.join(u" | "_s)));
    }

    void chooserResultIsAdded()
    {
        const QUuid id = group(u"G"_s);
        const QString one = entry(u"one.desktop"_s);
        // Stands in for the dialog, which would otherwise wait for a user. It also returns a
        // folder, which must be skipped as in a drop. The chooser is set for the whole class and
        // captures locals of this test, so it is cleared right after use.
        GroupDetailView::setAppChooser([&](QWidget *) { return QStringList{one, dir->path()}; });
        auto v = view(id);
        v->chooseApps();
        GroupDetailView::setAppChooser({});
        QCOMPARE(names(id), QStringList{u"one"_s});
    }
};

// Widgets need a QApplication, which this macro creates before running the tests. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestGroupDetail)
#include "tst_groupdetail.moc"
