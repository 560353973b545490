/*
 * Draws GroupDetailView without putting it on screen and checks the picture's size, its background
 * colour and, for a refused shortcut, the presence of a warning text. render_data() pairs each
 * kind of group with each scheme; render() builds the group, applies its hotkeys through the store
 * and only then makes the view. The fake key service is shared by all rows through HotkeyManager,
 * so each row first empties its set of refused combinations.
 */
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "control/RunningApps.h"
#include "editor/GroupDetailView.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "style/Theme.h"

#include <QDir>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Renders the group view as snapshot mode does, 520 × 900 points at scale 2, for the groups
// worth looking at, in both schemes. Set OSTREL_SNAPSHOT_OUT to keep the pictures.
class TestEditorSnapshot : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    FakeGlobalKeyService keys;
    FakeWorkspace workspace;

    // normalizeLaunches() leaves at least one launch in the item, which the browser case relies on
    // when it calls first().
    static AppItem app(const QString &id, const QString &name)
    {
        AppItem a;
        a.bundleID = id;
        a.name = name;
        a.path = u"/usr/share/applications/"_s + id + u".desktop"_s;
        a.normalizeLaunches();
        return a;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
        Theme::registerFonts();
        markShortcutMigrationsDone();
    }

    void render_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const QString &kind : {u"plain"_s, u"browser"_s, u"clash"_s}) {
            QTest::newRow(qPrintable(kind + u"-light"_s)) << kind << false;
            QTest::newRow(qPrintable(kind + u"-dark"_s)) << kind << true;
        }
    }
    void render()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        keys.taken.clear();
        QDir().mkpath(dir.filePath(kind + u"/Tavrin"_s));
        GroupStore store(dir.filePath(kind + (dark ? u"-dark"_s : u"-light"_s) + u".json"_s), &HotkeyManager::shared());
        RunningApps running(&workspace);
        AppGroup g = store.addGroup();
        g.name = kind == u"browser" ? u"Research"_s : u"Work"_s;
        g.apps = {app(u"debian-xterm"_s, u"XTerm"_s), app(u"org.gnome.Calculator"_s, u"Calculator"_s)};
        if (kind == u"browser") {
            AppItem c = app(u"chromium"_s, u"Chromium"_s);
            c.profileLaunches.first().profileDir = u"Default"_s;
            c.profileLaunches.first().profileName = u"Work"_s;
            c.profileLaunches.first().urlList = {u"mail.example.com"_s, u"calendar.example.com"_s};
            ProfileLaunch second;
            second.profileDir = u"Profile 1"_s;
            second.profileName = u"Personal"_s;
            second.urlList = {u"news.example.org"_s};
            c.profileLaunches.append(second);
            g.apps = {c};
        }
        // The combination that addGroup() chose is marked as refused before the hotkeys are
        // applied, so the view has a failure to show.
        if (kind == u"clash")
            keys.taken.insert({g.hotkey->keyCode, g.hotkey->modifiers});
        store.setGroups({g});
        store.applyHotkeys();

        GroupDetailView view(*store.binding(g.id), &store, &running);
        Theme::forceScheme(&view, dark ? Theme::Scheme::dark : Theme::Scheme::light);
        // Set before show(), so the view is laid out as a shown window but never appears on the
        // screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.resize(520, 900);
        // 520 × 900 points at ratio 2 are 1040 × 1800 pixels. With the ratio set, the view still
        // draws in points and fills the whole pixmap.
        QPixmap pixmap(QSize(520, 900) * 2);
        pixmap.setDevicePixelRatio(2);
        view.render(&pixmap);
        QCOMPARE(pixmap.size(), QSize(1040, 1800));
        const QImage image = pixmap.toImage();
        // Pixel (4, 4) is point (2, 2), in the margin near the corner, so it shows the bare
        // background of the forced scheme.
        QCOMPARE(QColor(image.pixel(4, 4)), Theme::color(Theme::Role::paper, dark ? Theme::Scheme::dark : Theme::Scheme::light));
        if (kind == u"clash")
            QVERIFY(!view.clashText(GroupHotkeyAction::open).isEmpty());

        const QString out = qEnvironmentVariable("OSTREL_SNAPSHOT_OUT");
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            QVERIFY(pixmap.save(out + u'/' + kind + (dark ? u"-dark"_s : u"-light"_s) + u".png"_s));
        }
    }
};

QTEST_MAIN(TestEditorSnapshot)
#include "tst_editorsnapshot.moc"
