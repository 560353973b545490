#include "platform/linux/InstanceBuilder.h"

#include <QTest>

using Window = InstanceBuilder::Window;
using Launched = InstanceBuilder::Launched;

Q_DECLARE_METATYPE(QList<ProcessFacts>)
Q_DECLARE_METATYPE(QList<Window>)
Q_DECLARE_METATYPE(QList<Launched>)

namespace {

ProcessFacts proc(qint64 pid, qint64 ppid, const QString &exe, quint64 start = 1000)
{
    ProcessFacts p;
    p.pid = pid;
    p.ppid = ppid;
    p.startTime = start;
    p.exeName = exe;
    p.comm = exe.left(15);
    return p;
}

Window win(quint32 id, qint64 pid, const QString &wmClassId = {}, quint32 transientFor = 0)
{
    Window w;
    w.id = id;
    w.pid = pid;
    w.wmClassId = wmClassId;
    w.transientFor = transientFor;
    return w;
}

// "rootPid id [window ...]" per instance, in the builder's order.
QStringList describe(const QList<InstanceBuilder::Instance> &instances)
{
    QStringList out;
    for (const InstanceBuilder::Instance &i : instances) {
        QString line = QString::number(i.rootPid) + QLatin1Char(' ') + (i.desktopId.isEmpty() ? QStringLiteral("-") : i.desktopId);
        for (quint32 w : i.windows)
            line += QLatin1Char(' ') + QString::number(w);
        out.append(line);
    }
    return out;
}

} // namespace

class TestInstanceBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<QList<ProcessFacts>>("processes");
        QTest::addColumn<QList<Window>>("windows");
        QTest::addColumn<QList<Launched>>("launched");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("browser helpers join the main process")
            << QList<ProcessFacts>{proc(100, 1, "firefox-esr"), proc(101, 100, "firefox-esr"), proc(102, 101, "firefox-esr")}
            << QList<Window>{win(1, 100, "firefox-esr"), win(2, 102, "firefox-esr")} << QList<Launched>{}
            << QStringList{"100 firefox-esr 1 2"};

        QTest::newRow("two copies started apart are two instances")
            << QList<ProcessFacts>{proc(50, 1, "bash"), proc(51, 1, "bash"), proc(200, 50, "xterm"), proc(201, 51, "xterm")}
            << QList<Window>{win(1, 200, "xterm"), win(2, 201, "xterm")} << QList<Launched>{}
            << QStringList{"200 xterm 1", "201 xterm 2"};

        QTest::newRow("a shell in between keeps a nested copy apart")
            << QList<ProcessFacts>{proc(300, 1, "xterm"), proc(301, 300, "bash"), proc(302, 301, "xterm")}
            << QList<Window>{win(1, 300, "xterm"), win(2, 302, "xterm")} << QList<Launched>{}
            << QStringList{"300 xterm 1", "302 xterm 2"};

        QTest::newRow("a wrapper Ostrel launched is the root")
            << QList<ProcessFacts>{proc(400, 1, "sh"), proc(401, 400, "app-bin")}
            << QList<Window>{win(1, 401, "app")} << QList<Launched>{{400, 1000, "app"}}
            << QStringList{"400 app 1"};

        QTest::newRow("windowless launched process counts")
            << QList<ProcessFacts>{proc(500, 1, "tray-app")} << QList<Window>{} << QList<Launched>{{500, 1000, "tray"}}
            << QStringList{"500 tray"};

        QTest::newRow("a launched process is a root even below the same program")
            << QList<ProcessFacts>{proc(550, 1, "bash"), proc(551, 550, "bash")} << QList<Window>{} << QList<Launched>{{551, 1000, "tray"}}
            << QStringList{"551 tray"};

        QTest::newRow("launched pid reused by another process does not count")
            << QList<ProcessFacts>{proc(500, 1, "other", 2000)} << QList<Window>{} << QList<Launched>{{500, 1000, "tray"}}
            << QStringList{};

        QTest::newRow("transient window follows its parent's app")
            << QList<ProcessFacts>{proc(600, 1, "gimp"), proc(601, 1, "gimp-helper")}
            << QList<Window>{win(1, 600, "gimp"), win(2, 601, {}, 1)} << QList<Launched>{}
            << QStringList{"600 gimp 1 2"};

        QTest::newRow("unmatched windows stay apart per process; ownerless ones are dropped")
            << QList<ProcessFacts>{proc(700, 1, "x"), proc(701, 700, "y")}
            << QList<Window>{win(1, 700), win(2, 701), win(3, 0)} << QList<Launched>{}
            << QStringList{"700 - 1", "701 - 2"};

        QTest::newRow("ownerless window with an identity is kept")
            << QList<ProcessFacts>{} << QList<Window>{win(4, 0, "remote-app")} << QList<Launched>{}
            << QStringList{"0 remote-app 4"};
    }
    void build()
    {
        QFETCH(QList<ProcessFacts>, processes);
        QFETCH(QList<Window>, windows);
        QFETCH(QList<Launched>, launched);
        QHash<qint64, ProcessFacts> table;
        for (const ProcessFacts &p : processes)
            table.insert(p.pid, p);
        InstanceBuilder builder;
        builder.process = [&table](qint64 pid) -> const ProcessFacts * {
            const auto it = table.constFind(pid);
            return it == table.cend() ? nullptr : &it.value();
        };
        builder.idForExecutable = [](const QString &) { return QString(); };
        QTEST(describe(builder.build(windows, launched)), "expected");
    }

    // First match wins, in the documented order.
    void identity_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("sandbox");
        QTest::addColumn<QString>("wmClassId");
        QTest::addColumn<QString>("gioFile");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("id");
        QTest::newRow("installed app-id property first") << "org.gnome.Gedit" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "org.gnome.Gedit";
        QTest::newRow("an app id no entry has goes on") << "org.gtk.WidgetFactory" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "flat.pak";
        QTest::newRow("sandbox before provenance") << "" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "flat.pak";
        QTest::newRow("Ostrel's launch before WM_CLASS") << "" << "" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "mine";
        QTest::newRow("GIO launch before WM_CLASS") << "" << "" << "gedit" << "/a/gio.desktop" << false << "unit" << "exe" << "gio";
        QTest::newRow("installed unit before WM_CLASS") << "" << "" << "gedit" << "" << false << "unit" << "exe" << "unit";
        QTest::newRow("unit naming no entry goes on") << "" << "" << "gedit" << "" << false << "stray" << "exe" << "gedit";
        QTest::newRow("WM_CLASS before the program name") << "" << "" << "gedit" << "" << false << "" << "exe" << "gedit";
        QTest::newRow("program name last") << "" << "" << "" << "" << false << "" << "exe" << "by-exe";
        QTest::newRow("nothing") << "" << "" << "" << "" << false << "" << "other" << "";
    }
    void identity()
    {
        QFETCH(QString, property);
        QFETCH(QString, sandbox);
        QFETCH(QString, wmClassId);
        QFETCH(QString, gioFile);
        QFETCH(bool, launched);
        QFETCH(QString, unit);
        QFETCH(QString, exe);
        ProcessFacts p = proc(10, 1, exe);
        p.sandboxId = sandbox;
        p.gioDesktopFile = gioFile;
        p.unitAppId = unit;
        InstanceBuilder builder;
        builder.process = [&p](qint64 pid) { return pid == p.pid ? &p : nullptr; };
        builder.idForFile = [](const QString &path) { return path == QLatin1String("/a/gio.desktop") ? QStringLiteral("gio") : QString(); };
        builder.idForExecutable = [](const QString &name) { return name == QLatin1String("exe") ? QStringLiteral("by-exe") : QString(); };
        builder.idForAppId = [](const QString &id) {
            return id == QLatin1String("org.gnome.Gedit") || id == QLatin1String("unit") ? id : QString();
        };
        Window w = win(1, 10, wmClassId);
        w.propertyId = property;
        const QList<Launched> mine = launched ? QList<Launched>{{10, 1000, "mine"}} : QList<Launched>{};
        QTEST(builder.windowIdentity(w, mine), "id");
    }
};

QTEST_GUILESS_MAIN(TestInstanceBuilder)
#include "tst_instancebuilder.moc"
