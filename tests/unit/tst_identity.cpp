// The whole identity chain on real desktop entries: which installed entry a window counts
// as, from what the window and its process say and where the process came from.
#include "model/DesktopEntry.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/InstanceBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What the row's process carries; pids: 900 the process Ostrel launched (a launcher script,
// gone since), 901 the window's process, 1 its parent (init) unless noted.
enum Origin {
    ByHand,           // started from a shell: no GIO variables, no unit
    OstrelLaunch,     // 901 is the process Ostrel launched for `launchedAs`
    GioOwn,           // GIO variables set for 901 itself, naming `entry` (survives a restart)
    GioOfLaunch,      // GIO variables of launch 900 (for `launchedAs`), which started 901 and exited
    GioOfOldPid,      // like GioOfLaunch, but 901 is older than launch 900: a reused pid
    OstrelGioOwn,     // Ostrel launched 901 (no _PID), since restarted and recorded it again from them
    GioOrphan,        // 901 inherited the variables of a launch (no _PID) and was orphaned
    OstrelGioChild,   // 901 is the child of 900, launched by Ostrel for `entry` (no _PID) and still running
    OstrelGioStray,   // like OstrelGioChild, but 900 is no launch of this Ostrel
    PinnedChild,      // 901 is the child of 900, which a launcher started for `entry` with its _PID
    PinnedOrphan,     // 901 inherited the variables of Ostrel's launch 900 (with its _PID), which runs, and was orphaned
    OwnUnit,          // 901 entered app unit `entry`, named after it
    InheritedUnit,    // 901 runs in its parent's app unit `entry` (started from a terminal)
    OrphanInUnit,     // 901 was left in app unit `entry` by the app that entered it, gone since
    WrapperInUnit,    // 901 was started by wrapper 900, which entered app unit `entry`
};

} // namespace

Q_DECLARE_METATYPE(Origin)

class TestIdentity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_system.isValid());
        // The user's folder first, as XDG_DATA_HOME precedes XDG_DATA_DIRS.
        write(m_home.path(), "foo.desktop", "Exec=xterm -class Foo\nStartupWMClass=Foo\n");
        write(m_home.path(), "my-term.desktop", "Exec=xterm\n");
        write(m_home.path(), "mine-shared.desktop", "Exec=shared-app --mine\nStartupWMClass=Shared\n");
        write(m_home.path(), "launcher.desktop", "Exec=/opt/tool/start.sh\n");
        write(m_system.path(), "debian-xterm.desktop", "Exec=xterm\nStartupWMClass=XTerm\n");
        write(m_system.path(), "system-shared.desktop", "Exec=shared-app\nStartupWMClass=Shared\n");
        write(m_system.path(), "gtk3-widget-factory.desktop", "Exec=gtk3-widget-factory\n");
        write(m_system.path(), "org.gnome.Calculator.desktop", "Exec=gnome-calculator\n");
        write(m_system.path(), "org.example.Tray.desktop", "Exec=tray-thing\n");
        m_index = std::make_unique<DesktopEntryIndex>(QStringList{m_home.path(), m_system.path()});
    }

    void identity_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("wmClass");
        QTest::addColumn<QString>("appIdProperty");
        QTest::addColumn<Origin>("origin");
        QTest::addColumn<QString>("entry");      // what the origin names
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("expected");

        // A second xterm entry with its own class, beside Debian's (StartupWMClass=XTerm).
        QTest::newRow("xterm -class Foo, exact class") << "xterm" << "Foo" << "" << ByHand << "" << "xterm" << "foo";
        QTest::newRow("xterm -class foo, class case differs") << "xterm" << "foo" << "" << ByHand << "" << "xterm" << "debian-xterm";
        QTest::newRow("xterm -class Foo launched by Ostrel") << "xterm" << "Foo" << "" << OstrelLaunch << "foo" << "xterm" << "foo";
        QTest::newRow("plain xterm") << "xterm" << "XTerm" << "" << ByHand << "" << "xterm" << "debian-xterm";
        QTest::newRow("plain xterm, lower-case class") << "xterm" << "xterm" << "" << ByHand << "" << "xterm" << "debian-xterm";
        // The user's own entry for a program another entry claims by class.
        QTest::newRow("user's Exec=xterm launched by Ostrel") << "xterm" << "XTerm" << "" << OstrelLaunch << "my-term" << "xterm" << "my-term";
        QTest::newRow("user's Exec=xterm after Ostrel restarted") << "xterm" << "XTerm" << "" << GioOwn << "my-term" << "xterm" << "my-term";
        QTest::newRow("launched by the desktop's launcher") << "xterm" << "XTerm" << "" << GioOwn << "foo" << "xterm" << "foo";
        // An app id is taken only when an installed entry has it.
        QTest::newRow("GTK app id naming no entry") << "gtk3-widget-factory" << "Gtk3-widget-factory" << "org.gtk.WidgetFactory"
                                                    << ByHand << "" << "gtk3-widget-factory" << "gtk3-widget-factory";
        QTest::newRow("GTK app id of an entry") << "gnome-calculator" << "Gnome-calculator" << "org.gnome.Calculator" << ByHand << ""
                                                << "gnome-calculator" << "org.gnome.Calculator";
        QTest::newRow("app id in other case, with .desktop") << "calc" << "Calc" << "org.gnome.calculator.desktop" << ByHand << ""
                                                             << "calc" << "org.gnome.Calculator";
        // The user's own entry for a program with an app id keeps it, however it was started.
        QTest::newRow("Ostrel's launch beats the app id") << "gnome-calculator" << "Gnome-calculator" << "org.gnome.Calculator"
                                                          << OstrelLaunch << "my-term" << "gnome-calculator" << "my-term";
        QTest::newRow("the desktop's launch beats the app id") << "gnome-calculator" << "Gnome-calculator" << "org.gnome.Calculator"
                                                               << GioOwn << "my-term" << "gnome-calculator" << "my-term";
        QTest::newRow("a launcher script's program beats the app id") << "gnome-calculator" << "Gnome-calculator" << "org.gnome.Calculator"
                                                                      << OstrelGioChild << "launcher" << "gnome-calculator" << "launcher";
        // A launcher script that starts the program with `setsid prog &` and exits.
        QTest::newRow("launcher script's program") << "tool" << "Tool" << "" << GioOfLaunch << "launcher" << "tool-bin" << "launcher";
        QTest::newRow("launcher script's program, exact class elsewhere") << "xterm" << "Foo" << "" << GioOfLaunch << "launcher" << "xterm"
                                                                          << "launcher";
        // Launches without GIO_LAUNCHED_DESKTOP_FILE_PID (other launchers, and Ostrel before it set it).
        QTest::newRow("Ostrel's launch after a restart") << "xterm" << "XTerm" << "" << OstrelGioOwn << "my-term" << "xterm" << "my-term";
        QTest::newRow("child of Ostrel's launcher script") << "tool" << "Tool" << "" << OstrelGioChild << "launcher" << "tool-bin" << "launcher";
        QTest::newRow("orphan with a launch's variables") << "xterm" << "Foo" << "" << GioOrphan << "my-term" << "xterm" << "foo";
        QTest::newRow("child of another's process with the file") << "xterm" << "Foo" << "" << OstrelGioStray << "launcher" << "xterm" << "foo";
        // With it: the launch's own tree, and nothing off it while the launch runs.
        QTest::newRow("child of a launch with its pid") << "xterm" << "XTerm" << "" << PinnedChild << "launcher" << "xterm" << "launcher";
        QTest::newRow("orphan of a launch with its pid") << "xterm" << "Foo" << "" << PinnedOrphan << "launcher" << "xterm" << "foo";
        QTest::newRow("older process with a reused launcher pid") << "xterm" << "Foo" << "" << GioOfOldPid << "launcher" << "xterm" << "foo";
        // Two entries share a StartupWMClass: the user's wins, in either case.
        QTest::newRow("shared class, exact") << "shared-app" << "Shared" << "" << ByHand << "" << "shared-app" << "mine-shared";
        QTest::newRow("shared class, case differs") << "shared-app" << "shared" << "" << ByHand << "" << "shared-app" << "mine-shared";
        // systemd units: only the process that entered the unit is its app.
        QTest::newRow("own app unit") << "tray-thing" << "Tray-thing" << "" << OwnUnit << "org.example.Tray" << "tray-thing" << "org.example.Tray";
        QTest::newRow("unit inherited from a terminal") << "xterm" << "Foo" << "" << InheritedUnit << "org.example.Tray" << "xterm" << "foo";
        QTest::newRow("unit naming no entry") << "xterm" << "Foo" << "" << OwnUnit << "org.nowhere.App" << "xterm" << "foo";
        QTest::newRow("orphan left in an app unit") << "xterm" << "Foo" << "" << OrphanInUnit << "org.example.Tray" << "xterm" << "foo";
        QTest::newRow("program a wrapper in the unit started") << "xterm" << "XTerm" << "" << WrapperInUnit << "org.example.Tray" << "xterm"
                                                               << "org.example.Tray";
        // Heuristics last: the program's name.
        QTest::newRow("only the program's name") << "" << "" << "" << ByHand << "" << "gtk3-widget-factory" << "gtk3-widget-factory";
        QTest::newRow("nothing known") << "what" << "What" << "" << ByHand << "" << "what" << "";
    }

    void identity()
    {
        QFETCH(QString, instance);
        QFETCH(QString, wmClass);
        QFETCH(QString, appIdProperty);
        QFETCH(Origin, origin);
        QFETCH(QString, entry);
        QFETCH(QString, exe);

        QHash<qint64, ProcessFacts> table;
        ProcessFacts p;
        p.pid = 901;
        p.ppid = 1;
        p.startTime = 5000;
        p.exeName = exe;
        p.comm = exe.left(15);
        p.cgroup = "0::/user.slice/user-1000.slice/user@1000.service/session.slice/other.scope\n";
        QList<InstanceBuilder::Launched> launched;
        const QString entryPath = m_home.filePath(QStringLiteral("applications/%1.desktop").arg(entry));
        switch (origin) {
        case ByHand:
            break;
        case OstrelLaunch:
            launched.append({901, 5000, entry});
            break;
        case GioOwn:
            p.gioFile = p.gioDesktopFile = entryPath;
            p.gioPid = 901;
            break;
        case GioOfLaunch:
        case GioOfOldPid:
            launched.append({900, origin == GioOfLaunch ? 4000u : 6000u, entry});
            p.gioFile = entryPath;
            p.gioPid = 900;
            break;
        case OstrelGioOwn:
            p.gioFile = entryPath;
            launched.append({901, 5000, entry});
            break;
        case GioOrphan:
            p.gioFile = entryPath;
            break;
        case OstrelGioChild:
        case OstrelGioStray: {
            ProcessFacts script = p;
            script.pid = 900;
            script.startTime = 4000;
            script.exeName = script.comm = QStringLiteral("sh");
            script.gioFile = p.gioFile = entryPath;
            p.ppid = 900;
            table.insert(script.pid, script);
            if (origin == OstrelGioChild)
                launched.append({900, 4000, entry});
            break;
        }
        case PinnedChild:
        case PinnedOrphan: {
            ProcessFacts launch = p;
            launch.pid = 900;
            launch.startTime = 4000;
            launch.exeName = launch.comm = QStringLiteral("sh");
            launch.gioFile = launch.gioDesktopFile = p.gioFile = entryPath;
            launch.gioPid = p.gioPid = 900;
            if (origin == PinnedChild)
                p.ppid = 900;
            else
                launched.append({900, 4000, entry}); // Ostrel's, and it runs
            table.insert(launch.pid, launch);
            break;
        }
        case OwnUnit:
        case InheritedUnit:
        case OrphanInUnit:
        case WrapperInUnit: {
            // GNOME names the scope after the process it places there.
            const QByteArray entered = origin == OwnUnit ? "901" : origin == WrapperInUnit ? "900" : "77";
            p.cgroup = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-" + entry.toUtf8() + "-" + entered + ".scope\n";
            p.unitAppId = entry;
            if (origin == InheritedUnit || origin == WrapperInUnit) {
                ProcessFacts shell = p;
                shell.pid = origin == WrapperInUnit ? 900 : 800;
                shell.exeName = shell.comm = QStringLiteral("bash");
                p.ppid = shell.pid;
                table.insert(shell.pid, shell);
            }
            break;
        }
        }
        table.insert(p.pid, p);

        InstanceBuilder builder;
        builder.process = [&table](qint64 pid) -> const ProcessFacts * {
            const auto it = table.constFind(pid);
            return it == table.cend() ? nullptr : &it.value();
        };
        const QStringList dirs = m_index->dataDirs();
        builder.idForFile = [dirs](const QString &path) { return DesktopEntry::fileId(path, dirs); };
        builder.idForExecutable = [this](const QString &name) { return m_index->idForExecutable(name).value_or(QString()); };
        builder.idForAppId = [this](const QString &id) { return m_index->idForAppId(id).value_or(QString()); };

        InstanceBuilder::Window window;
        window.id = 1;
        window.pid = 901;
        window.propertyId = appIdProperty;
        window.wmClassId = m_index->idForWMClass(instance, wmClass).value_or(QString());
        QTEST(builder.windowIdentity(window, launched), "expected");
    }

private:
    static void write(const QString &dataDir, const QString &name, const QByteArray &body)
    {
        QDir().mkpath(dataDir + QLatin1String("/applications"));
        QFile file(dataDir + QLatin1String("/applications/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n" + body);
    }

    QTemporaryDir m_home, m_system;
    std::unique_ptr<DesktopEntryIndex> m_index;
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
