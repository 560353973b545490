#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "control/RunningApps.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/GroupList.h"
#include "editor/GroupRow.h"
#include "editor/SettingsMenu.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "model/GroupsFile.h"
#include "platform/LoginItem.h"
#include "style/TextLabel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class FakeLoginItem : public LoginItem
{
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on, QString *error) override
    {
        ++calls;
        if (fail) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        enabled = on;
        return true;
    }
    bool enabled = false;
    bool fail = false;
    int calls = 0;
};

} // namespace

class TestEditorView : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    FakeGlobalKeyService keys;
    FakeWorkspace workspace;
    std::unique_ptr<GroupStore> store;
    std::unique_ptr<RunningApps> running;
    FakeLoginItem login;

    QString path() const { return dir->filePath(QStringLiteral("Tavrin/groups.json")); }
    QStringList fileNames()
    {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const AppGroup &g : GroupsFile::decode(f.readAll()).value_or(QList<AppGroup>{}))
            out << g.name;
        return out;
    }
    void makeGroups(const QStringList &names)
    {
        for (const QString &name : names) {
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
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("Tavrin")));
        markShortcutMigrationsDone();
        store = std::make_unique<GroupStore>(path(), &HotkeyManager::shared());
        running = std::make_unique<RunningApps>(&workspace);
        login = FakeLoginItem{};
    }
    void cleanup()
    {
        running.reset();
        store.reset();
    }

    void rowNumbers_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << u"01"_qs;
        QTest::newRow("99") << 99 << u"99"_qs;
        QTest::newRow("100") << 100 << u"100"_qs;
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
        QVERIFY(QDir(dir->filePath(QStringLiteral("Tavrin"))).removeRecursively());
        view.newGroup();
        QVERIFY(view.saveNotice()->isVisible());
        QVERIFY(view.saveNotice()->text().contains(QStringLiteral("changes are kept")));
        QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("Tavrin"))));
        QTRY_VERIFY_WITH_TIMEOUT(view.saveNotice()->isHidden(), 10000);
        QCOMPARE(fileNames().size(), 1);
    }

    void showingSelectsTheFirstGroup()
    {
        makeGroups({u"A"_qs, u"B"_qs});
        store->setEditorSelection(std::nullopt);
        EditorView view(store.get(), running.get(), &login);
        view.show();
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().first().id));
        QTest::mouseClick(view.groupList()->rows().at(1), Qt::LeftButton);
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().at(1).id));
    }

    void deleteMovesTheSelection()
    {
        makeGroups({u"A"_qs, u"B"_qs, u"C"_qs});
        EditorView view(store.get(), running.get(), &login);
        view.show();
        store->setEditorSelection(store->groups().at(1).id);
        view.deleteGroup();
        QCOMPARE(fileNames(), (QStringList{u"A"_qs, u"C"_qs}));
        QCOMPARE(store->editorSelection(), std::optional<QUuid>(store->groups().at(1).id));
        store->setEditorSelection(std::nullopt);
        view.deleteGroup(); // nothing selected: nothing happens
        QCOMPARE(store->groups().size(), 2);
    }

    void reorder_data()
    {
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        QTest::newRow("third to top") << QList<int>{2} << 0 << u"C A B D"_qs;
        QTest::newRow("first to end") << QList<int>{0} << 4 << u"B C D A"_qs;
        QTest::newRow("first below second") << QList<int>{0} << 2 << u"B A C D"_qs;
        QTest::newRow("onto itself") << QList<int>{1} << 1 << u"A B C D"_qs;
        QTest::newRow("two rows") << QList<int>{0, 2} << 4 << u"B D A C"_qs;
        QTest::newRow("out of range") << QList<int>{9} << 0 << u"A B C D"_qs;
    }
    void reorder()
    {
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, order);
        makeGroups({u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs});
        EditorView view(store.get(), running.get(), &login);
        view.groupList()->moveGroups(sources, destination);
        QCOMPARE(fileNames().join(u' '), order);
        for (int i = 0; i < view.groupList()->rows().size(); ++i)
            QCOMPARE(view.groupList()->rows().at(i)->position(), i + 1);
    }

    // A refused change puts the check mark back to what the session will do.
    void loginToggleReverts()
    {
        EditorView view(store.get(), running.get(), &login);
        QAction *launch = view.settingsMenu()->launchAtLogin();
        QCOMPARE(launch->text(), u"Launch at login"_qs);
        QVERIFY(!launch->isChecked());
        launch->trigger();
        QVERIFY(login.enabled);
        QVERIFY(launch->isChecked());
        login.fail = true;
        launch->trigger();
        QVERIFY(login.enabled);
        QVERIFY(launch->isChecked());
        QCOMPARE(login.calls, 2);
    }

    void windowIsKeptAndReused()
    {
        makeGroups({u"A"_qs});
        EditorWindowController controller(store.get(), running.get(), std::make_unique<FakeLoginItem>());
        QVERIFY(!controller.window());
        controller.show();
        QWidget *first = controller.window();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), u"Ostrel"_qs);
        QVERIFY(first->minimumSizeHint().width() >= 720 || controller.view()->minimumWidth() == 720);
        first->close();
        QVERIFY(!first->isVisible());
        controller.show();
        QCOMPARE(controller.window(), first);
        QVERIFY(first->isVisible());
    }
};

QTEST_MAIN(TestEditorView)
#include "tst_editorview.moc"
