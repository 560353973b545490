#include "Fakes.h"
#include "FakeWorkspace.h"
#include "TestSettings.h"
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
#include "style/AppIcons.h"
#include "style/ClickArea.h"
#include "style/ProgressBar.h"
#include "style/ShortcutPill.h"
#include "style/Rule.h"
#include "style/TextLabel.h"

#include <QAction>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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
            out << QStringLiteral("gap%1").arg(s->sizeHint().height());
        }
    }
    return out;
}

QStringList menuEntries(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT
    FakeGlobalKeyService keys;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeWorkspace> ws;
    std::unique_ptr<RunningApps> running;
    std::unique_ptr<GroupStore> store;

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
        Workspace::setService(ws.get());
        running = std::make_unique<RunningApps>(ws.get());
        store = std::make_unique<GroupStore>(dir->filePath(QStringLiteral("groups.json")), &HotkeyManager::shared());
        AppIcons::clearCache();
    }
    void cleanup()
    {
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
        QTest::newRow("middle expanded") << 1 << QStringList{"row", "gap6", "card", "gap6", "row"};
        QTest::newRow("first expanded") << 0 << QStringList{"gap6", "card", "gap6", "row", "rule", "row"};
        QTest::newRow("last expanded") << 2 << QStringList{"row", "rule", "row", "gap6", "card", "gap6"};
    }
    void rulesAndCardsInTheList()
    {
        QFETCH(int, expanded);
        QFETCH(QStringList, entries);
        store->setGroups({group("A"), group("B"), group("C")});
        if (expanded >= 0)
            store->setExpandedGroupID(store->groups().at(expanded).id);
        MenuPanel panel(store.get(), running.get());
        QCOMPARE(describe(panel.listContent()), entries);
        QVERIFY(panel.emptyState()->isHidden());
    }

    void emptyStateWithoutGroups()
    {
        MenuPanel panel(store.get(), running.get());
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
        QVERIFY(QDir(dir->path()).removeRecursively());
        store->addGroup();
        QVERIFY(!panel.saveNotice()->isHidden());
        QVERIFY(panel.saveNotice()->text().contains(QStringLiteral("changes are kept")));
        QVERIFY(QDir().mkpath(dir->path()));
        QTRY_VERIFY_WITH_TIMEOUT(panel.saveNotice()->isHidden(), 10000);
        QVERIFY(QFileInfo::exists(dir->filePath(QStringLiteral("groups.json"))));
    }

    void clicksExpandAndCollapse()
    {
        store->setGroups({group("A", {app("xterm")}), group("B")});
        MenuPanel panel(store.get(), running.get());
        panel.show();
        const QUuid a = store->groups().at(0).id, b = store->groups().at(1).id;
        QTest::mouseClick(panel.listContent()->findChildren<CollapsedGroupRow *>().at(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(b));
        QTest::mouseClick(panel.listContent()->findChildren<CollapsedGroupRow *>().at(0), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(a)); // the expansion moves
        auto *card = panel.listContent()->findChild<ExpandedGroupCard *>();
        QTest::mouseClick(card->findChild<ClickArea *>(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store->expandedGroupID(), std::nullopt);
    }

    // The pill shows the symbols; hovering it and screen readers get the Linux spelling, and
    // a click on it still reaches its row.
    void pillsSpellTheShortcut()
    {
        AppGroup a = group("A");
        a.hotkey = Hotkey{40, 0x1b00, u"K"_qs};
        AppGroup b = group("B");
        b.hotkey = Hotkey{0x53, 0x100, u"1"_qs};
        store->setGroups({a, b});
        MenuPanel panel(store.get(), running.get());
        panel.show();
        auto *row = panel.listContent()->findChildren<CollapsedGroupRow *>().at(0);
        auto *pill = row->findChild<ShortcutPill *>();
        QVERIFY(pill);
        QCOMPARE(pill->text(), u"⌃⌥⇧⌘K"_qs);
        QCOMPARE(pill->toolTip(), u"Ctrl+Alt+Shift+Super+K"_qs);
        QCOMPARE(pill->accessibleName(), u"Ctrl+Alt+Shift+Super+K"_qs);
        QCOMPARE(panel.listContent()->findChildren<CollapsedGroupRow *>().at(1)->findChild<ShortcutPill *>()->toolTip(),
                 u"Super+Keypad 1"_qs);
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(store->expandedGroupID(), std::optional<QUuid>(a.id));
        auto *cardPill = panel.listContent()->findChild<ExpandedGroupCard *>()->findChild<ShortcutPill *>();
        QCOMPARE(cardPill->accessibleName(), u"Ctrl+Alt+Shift+Super+K"_qs);
    }

    void cardCountsRunningAppsAndRedrawsOnTrackerChanges()
    {
        store->setGroups({group("Work", {app("a"), app("b"), app("c"), app("d")})});
        store->setExpandedGroupID(store->groups().first().id);
        launch(QStringLiteral("a"));
        launch(QStringLiteral("b"), true);
        MenuPanel panel(store.get(), running.get());
        const auto cardText = [&] {
            auto *card = panel.listContent()->findChild<ExpandedGroupCard *>();
            QStringList texts;
            for (auto *label : card->findChildren<TextLabel *>())
                texts << label->text();
            return std::make_pair(texts, card->findChild<ProgressBar *>()->fraction());
        };
        QCOMPARE(cardText().first, (QStringList{"2 of 4 open", "Work —"}));
        QCOMPARE(cardText().second, 0.5);
        launch(QStringLiteral("c"));
        QCOMPARE(cardText().first.first(), QStringLiteral("3 of 4 open"));
        QCOMPARE(cardText().second, 0.75);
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
        std::unique_ptr<QMenu> m(button.createContextMenu());
        QCOMPARE(menuEntries(m.get()), menu);
    }

    void groupMenuDisablesHideAndQuitWhenNothingRuns()
    {
        const AppGroup g = group("Work", {app("xterm")});
        CollapsedGroupRow stopped(g, running.get(), [] {}, [] {});
        std::unique_ptr<QMenu> m(stopped.createContextMenu());
        QCOMPARE(menuEntries(m.get()), (QStringList{"Open all", "Hide all (off)", "Quit all (off)", "---", "Edit group"}));
        launch(QStringLiteral("xterm"));
        CollapsedGroupRow runs(g, running.get(), [] {}, [] {});
        m.reset(runs.createContextMenu());
        QCOMPARE(menuEntries(m.get()), (QStringList{"Open all", "Hide all", "Quit all", "---", "Edit group"}));
        QCOMPARE(runs.toolTip(), QStringLiteral("Show details"));
    }

    void hideAndQuitTooltips()
    {
        AppGroup g = group("Work");
        QCOMPARE(ExpandedGroupCard::hideToolTip(g), QStringLiteral("Hide all"));
        QCOMPARE(ExpandedGroupCard::quitToolTip(g), QStringLiteral("Quit all"));
        g.hideHotkey = Hotkey::digit(1, Hotkey::Option | Hotkey::Command);
        g.quitHotkey = Hotkey::digit(1, Hotkey::Control | Hotkey::Command);
        QCOMPARE(ExpandedGroupCard::hideToolTip(g), QStringLiteral("Hide all (⌥⌘1 hides / shows)"));
        QCOMPARE(ExpandedGroupCard::quitToolTip(g), QStringLiteral("Quit all (⌃⌘1)"));
    }

    void missingAppKeepsThePlaceholder()
    {
        const AppItem missing = app(QStringLiteral("late"));
        QCOMPARE(AppIcons::icon(missing).name(), QStringLiteral("questionmark.app.dashed"));
        ws->installed.insert(QStringLiteral("late"), QStringLiteral("/usr/share/applications/debian-xterm.desktop"));
        QCOMPARE(AppIcons::icon(missing).name(), QStringLiteral("questionmark.app.dashed"));
    }

    void iconGridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("row beside the button") << 304 << 6;
        QTest::newRow("exactly two") << 96 << 2;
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
        QCOMPARE(CappedHeight::capFor(std::optional<int>(875)), 705);
        QCOMPARE(CappedHeight::capFor(std::nullopt), 630);
        QList<AppGroup> many;
        for (int i = 0; i < 12; ++i)
            many << group(QStringLiteral("G%1").arg(i), {app(QStringLiteral("a%1").arg(i))});
        store->setGroups(many);
        MenuPanel panel(store.get(), running.get());
        panel.list()->setMax(300);
        panel.list()->fitTo(MenuPanel::kContentWidth);
        QCOMPARE(panel.list()->height(), 300);
        const int capped = panel.idealHeight();
        panel.list()->setMax(5000);
        panel.list()->fitTo(MenuPanel::kContentWidth);
        QVERIFY(panel.idealHeight() > capped);
        QCOMPARE(panel.idealHeight() - capped, panel.listContent()->heightForWidth(344) - 300);
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<QRect>>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 25, 1728, 1000);
        QTest::newRow("icon near the right edge") << std::optional<QRect>(QRect(1700, 0, 24, 24)) << QPoint(1340, 30);
        QTest::newRow("icon at the far left") << std::optional<QRect>(QRect(2, 0, 24, 24)) << QPoint(8, 30);
        QTest::newRow("no icon: top right") << std::optional<QRect>() << QPoint(1728 - 380 - 12, 25 + 6);
        QTest::newRow("bottom tray: above it") << std::optional<QRect>(QRect(600, 1000, 24, 24)) << QPoint(600, 1000 - 6 - 400);
    }
    void placement()
    {
        QFETCH(std::optional<QRect>, anchor);
        QFETCH(QPoint, topLeft);
        QCOMPARE(PanelPlacement::topLeft(anchor, QSize(380, 400), QRect(0, 25, 1728, 1000)), topLeft);
    }

    void panelActionsReachTheEditor()
    {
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
        QCOMPARE(*opened, std::optional<QUuid>(store->groups().first().id));
        QCOMPARE(store->expandedGroupID(), std::nullopt); // the panel does not expand it
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
