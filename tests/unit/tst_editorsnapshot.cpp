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

// Renders the group view as snapshot mode does, 520 × 900 points at scale 2, for the groups
// worth looking at, in both schemes. Set OSTREL_SNAPSHOT_OUT to keep the pictures.
class TestEditorSnapshot : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    FakeGlobalKeyService keys;
    FakeWorkspace workspace;

    static AppItem app(const QString &id, const QString &name)
    {
        AppItem a;
        a.bundleID = id;
        a.name = name;
        a.path = u"/usr/share/applications/"_qs + id + u".desktop"_qs;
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
        for (const QString &kind : {u"plain"_qs, u"browser"_qs, u"clash"_qs}) {
            QTest::newRow(qPrintable(kind + u"-light"_qs)) << kind << false;
            QTest::newRow(qPrintable(kind + u"-dark"_qs)) << kind << true;
        }
    }
    void render()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        keys.taken.clear();
        QDir().mkpath(dir.filePath(kind + u"/Tavrin"_qs));
        GroupStore store(dir.filePath(kind + (dark ? u"-dark"_qs : u"-light"_qs) + u".json"_qs), &HotkeyManager::shared());
        RunningApps running(&workspace);
        AppGroup g = store.addGroup();
        g.name = kind == u"browser" ? u"Research"_qs : u"Work"_qs;
        g.apps = {app(u"debian-xterm"_qs, u"XTerm"_qs), app(u"org.gnome.Calculator"_qs, u"Calculator"_qs)};
        if (kind == u"browser") {
            AppItem c = app(u"chromium"_qs, u"Chromium"_qs);
            c.profileLaunches.first().profileDir = u"Default"_qs;
            c.profileLaunches.first().profileName = u"Work"_qs;
            c.profileLaunches.first().urlList = {u"mail.example.com"_qs, u"calendar.example.com"_qs};
            ProfileLaunch second;
            second.profileDir = u"Profile 1"_qs;
            second.profileName = u"Personal"_qs;
            second.urlList = {u"news.example.org"_qs};
            c.profileLaunches.append(second);
            g.apps = {c};
        }
        if (kind == u"clash")
            keys.taken.insert({g.hotkey->keyCode, g.hotkey->modifiers});
        store.setGroups({g});
        store.applyHotkeys();

        GroupDetailView view(*store.binding(g.id), &store, &running);
        Theme::forceScheme(&view, dark ? Theme::Scheme::dark : Theme::Scheme::light);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.resize(520, 900);
        QPixmap pixmap(QSize(520, 900) * 2);
        pixmap.setDevicePixelRatio(2);
        view.render(&pixmap);
        QCOMPARE(pixmap.size(), QSize(1040, 1800));
        const QImage image = pixmap.toImage();
        QCOMPARE(QColor(image.pixel(4, 4)), Theme::color(Theme::Role::paper, dark ? Theme::Scheme::dark : Theme::Scheme::light));
        if (kind == u"clash")
            QVERIFY(!view.clashText(GroupHotkeyAction::open).isEmpty());

        const QString out = qEnvironmentVariable("OSTREL_SNAPSHOT_OUT");
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            QVERIFY(pixmap.save(out + u'/' + kind + (dark ? u"-dark"_qs : u"-light"_qs) + u".png"_qs));
        }
    }
};

QTEST_MAIN(TestEditorSnapshot)
#include "tst_editorsnapshot.moc"
