/*
 * Groups made-up windows and launch records into running app instances and compares the result, as
 * text, with what each table row expects. A build row is turned into a process table keyed by pid,
 * which the builder reads through the lookups set in builderOver(), and describe() flattens the
 * returned instances for comparison. The identity rows skip the grouping and check which source
 * names a single window. One further test calls build() several times on the same builder, because
 * there the state kept between calls is the point.
 */
#include "platform/linux/InstanceBuilder.h"

#include <QTest>

using Window = InstanceBuilder::Window;
using Launched = InstanceBuilder::Launched;

// The lists travel through QVariant between addColumn and QFETCH, hence the metatype declarations.
// The macro specialises a global template, so it has to stay outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(QList<ProcessFacts>)
Q_DECLARE_METATYPE(QList<Window>)
Q_DECLARE_METATYPE(QList<Launched>)

namespace {

// The default start time, 1000, is the one most launch records in the rows carry, so process and
// record match unless a row passes another value.
ProcessFacts proc(qint64 pid, qint64 ppid, const QString &exe, quint64 start = 1000)
{
    ProcessFacts p;
    p.pid = pid;
    p.ppid = ppid;
    p.startTime = start;
    p.exeName = exe;
    // Linux keeps at most 15 bytes of a process name here, so a longer executable name would
    // appear cut.
    p.comm = exe.left(15);
    return p;
}

// A pid of 0 stands for a window whose owner is unknown, and a transientFor of 0 for a window
// without a parent.
Window win(quint32 id, qint64 pid, const QString &wmClassId = {}, quint32 transientFor = 0)
{
    Window w;
    w.id = id;
    w.pid = pid;
    w.wmClassId = wmClassId;
    w.transientFor = transientFor;
    return w;
}

// A window as the X11 backend describes it: WM_CLASS "instance\nclass" as its look, the entry
// whose StartupWMClass equals it exactly, the app id it claims.
Window looking(quint32 id, qint64 pid, const QString &look, const QString &claimedBy = {}, const QString &wmClassId = {},
               const QString &appId = {})
{
    // wmClassId is passed apart from claimedBy because the two can disagree: the mousepad started
    // by hand has a class id but no entry claiming its look.
    Window w = win(id, pid, wmClassId);
    w.look = look;
    w.claimedBy = claimedBy;
    w.propertyId = appId;
    return w;
}

ProcessFacts launchedFrom(ProcessFacts p, const QString &entryFile, qint64 gioPid = 0)
{
    p.gioFile = entryFile;
    p.gioPid = gioPid;
    // gioDesktopFile is filled just for the process the variables were meant for. With gioPid 210,
    // process 210 gets it, while its child 211 has gioFile and gioPid but an empty gioDesktopFile.
    // The default 0 matches no pid used here, so it means "not pinned".
    if (gioPid == p.pid)
        p.gioDesktopFile = entryFile;
    return p;
}

// In a systemd scope; the cgroup file as the kernel writes it.
ProcessFacts inUnit(ProcessFacts p, const QString &appId, const QByteArray &scope)
{
    // The app id is given separately from the scope name and nothing here derives one from the
    // other, so a row must keep the two consistent itself.
    p.unitAppId = appId;
    p.cgroup = "0::/user.slice/user-0.slice/user@0.service/app.slice/" + scope + "\n";
    return p;
}

// A process of the same user but not under app.slice, with unitAppId left empty. Rows use it for
// desktop shells and, with init.scope, for the service manager.
ProcessFacts outside(ProcessFacts p, const QByteArray &unit = "session.slice/org.gnome.Shell@x11.service")
{
    p.cgroup = "0::/user.slice/user-0.slice/user@0.service/" + unit + "\n";
    return p;
}

InstanceBuilder builderOver(const QHash<qint64, ProcessFacts> &table)
{
    InstanceBuilder builder;
    // The lambda holds a reference to the table and hands out pointers into it, so the table must
    // outlive the builder and stay unchanged while it works. A pid not in the table, such as the
    // parent 1 in many rows, gives null.
    builder.process = [&table](qint64 pid) -> const ProcessFacts * {
        const auto it = table.constFind(pid);
        return it == table.cend() ? nullptr : &it.value();
    };
    // No program name resolves to an id in the build rows, so an unknown program stays unnamed
    // instead of being rescued by its executable.
    builder.idForExecutable = [](const QString &) { return QString(); };
    // "/apps/st.desktop" loses the 6 characters of "/apps/" and the 8 of ".desktop", leaving "st".
    // chopped() needs at least 8 characters to remove, so paths under /apps/ in the rows must keep
    // the suffix.
    builder.idForFile = [](const QString &path) {
        return path.startsWith(QLatin1String("/apps/")) ? path.mid(6).chopped(8) : QString();
    };
    // Just these two app ids count as installed; another id comes back empty, as if no entry had
    // it.
    builder.idForAppId = [](const QString &id) {
        return id == QLatin1String("org.xfce.mousepad") || id == QLatin1String("org.example.Tray") ? id : QString();
    };
    return builder;
}

// "rootPid id [window ...]" per instance, in the builder's order.
QStringList describe(const QList<InstanceBuilder::Instance> &instances)
{
    QStringList out;
    for (const InstanceBuilder::Instance &i : instances) {
        // An instance without an id shows "-", as in "700 - 1", and one without windows ends after
        // the id, as in "500 tray". The expected lists are compared in order, so the sequence of
        // instances and of their windows matters too.
        QString line = QString::number(i.rootPid) + QLatin1Char(' ') + (i.desktopId.isEmpty() ? QStringLiteral("-") : i.desktopId);
        for (quint32 w : i.windows)
            line += QLatin1Char(' ') + QString::number(w);
        out.append(line);
    }
    return out;
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row; a slot
// without such a partner runs once.
class TestInstanceBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The order of processes in a row has no effect, since they end up in a hash. The order of
    // windows does: a launch's first window sets the look that later ones are measured against.
    void build_data()
    {
        QTest::addColumn<QList<ProcessFacts>>("processes");
        QTest::addColumn<QList<Window>>("windows");
        QTest::addColumn<QList<Launched>>("launched");
        QTest::addColumn<QStringList>("expected");

        // 102 leads to 101 and then to 100 through parents running the same program, so both
        // windows share root 100.
        QTest::newRow("browser helpers join the main process")
            << QList<ProcessFacts>{proc(100, 1, "firefox-esr"), proc(101, 100, "firefox-esr"), proc(102, 101, "firefox-esr")}
            << QList<Window>{win(1, 100, "firefox-esr"), win(2, 102, "firefox-esr")} << QList<Launched>{}
            << QStringList{"100 firefox-esr 1 2"};

        // The same program name is not enough to merge: the two xterms have different shells as
        // parents.
        QTest::newRow("two copies started apart are two instances")
            << QList<ProcessFacts>{proc(50, 1, "bash"), proc(51, 1, "bash"), proc(200, 50, "xterm"), proc(201, 51, "xterm")}
            << QList<Window>{win(1, 200, "xterm"), win(2, 201, "xterm")} << QList<Launched>{}
            << QStringList{"200 xterm 1", "201 xterm 2"};

        // The parent of 302 is bash, a different program, so the climb ends before it could reach
        // the other xterm, 300.
        QTest::newRow("a shell in between keeps a nested copy apart")
            << QList<ProcessFacts>{proc(300, 1, "xterm"), proc(301, 300, "bash"), proc(302, 301, "xterm")}
            << QList<Window>{win(1, 300, "xterm"), win(2, 302, "xterm")} << QList<Launched>{}
            << QStringList{"300 xterm 1", "302 xterm 2"};

        // A launch record holds pid, start time and entry id. Here it lifts the root from 401 to
        // the wrapper 400, although their program names differ.
        QTest::newRow("a wrapper Ostrel launched is the root")
            << QList<ProcessFacts>{proc(400, 1, "sh"), proc(401, 400, "app-bin")}
            << QList<Window>{win(1, 401, "app")} << QList<Launched>{{400, 1000, "app"}}
            << QStringList{"400 app 1"};

        QTest::newRow("windowless launched process counts")
            << QList<ProcessFacts>{proc(500, 1, "tray-app")} << QList<Window>{} << QList<Launched>{{500, 1000, "tray"}}
            << QStringList{"500 tray"};

        // By program name alone 551 would fold into its parent 550. The launch record makes it a
        // root, and 550, with neither window nor launch, is not listed.
        QTest::newRow("a launched process is a root even below the same program")
            << QList<ProcessFacts>{proc(550, 1, "bash"), proc(551, 550, "bash")} << QList<Window>{} << QList<Launched>{{551, 1000, "tray"}}
            << QStringList{"551 tray"};

        // The pid matches but the start times, 2000 and 1000, do not; a process is recognised by
        // both together.
        QTest::newRow("launched pid reused by another process does not count")
            << QList<ProcessFacts>{proc(500, 1, "other", 2000)} << QList<Window>{} << QList<Launched>{{500, 1000, "tray"}}
            << QStringList{};

        // 601 is no relative of 600 and window 2 has no id of its own, so the transient link to
        // window 1 is all that joins them.
        QTest::newRow("transient window follows its parent's app")
            << QList<ProcessFacts>{proc(600, 1, "gimp"), proc(601, 1, "gimp-helper")}
            << QList<Window>{win(1, 600, "gimp"), win(2, 601, {}, 1)} << QList<Launched>{}
            << QStringList{"600 gimp 1 2"};

        // 701 is a child of 700 but runs another program, so each keeps its own instance. Window 3
        // has neither process nor id to group it by.
        QTest::newRow("unmatched windows stay apart per process; ownerless ones are dropped")
            << QList<ProcessFacts>{proc(700, 1, "x"), proc(701, 700, "y")}
            << QList<Window>{win(1, 700), win(2, 701), win(3, 0)} << QList<Launched>{}
            << QStringList{"700 - 1", "701 - 2"};

        // With no process to name, the root is reported as 0.
        QTest::newRow("ownerless window with an identity is kept")
            << QList<ProcessFacts>{} << QList<Window>{win(4, 0, "remote-app")} << QList<Launched>{}
            << QStringList{"0 remote-app 4"};

        // A launch's first window tells what its entry's windows look like, whatever the app
        // id or another entry's StartupWMClass says.
        const QString mousepad = QStringLiteral("mousepad\nMousepad");
        // Property, claim and class id all point to org.xfce.mousepad, yet the launch's id wins,
        // and window 2 follows because it looks like window 1.
        QTest::newRow("a user's wrapper entry keeps its GTK app")
            << QList<ProcessFacts>{proc(100, 1, "mousepad")}
            << QList<Window>{looking(1, 100, mousepad, "org.xfce.mousepad", "org.xfce.mousepad", "org.xfce.mousepad"),
                             looking(2, 100, mousepad, "org.xfce.mousepad", "org.xfce.mousepad", "org.xfce.mousepad")}
            << QList<Launched>{{100, 1000, "my-mousepad"}} << QStringList{"100 my-mousepad 1 2"};
        // No launch record here: the variables name pid 100 itself, so the entry file alone
        // supplies the id.
        QTest::newRow("a user's wrapper entry started by the desktop's launcher")
            << QList<ProcessFacts>{launchedFrom(proc(100, 1, "mousepad"), "/apps/my-mousepad.desktop", 100)}
            << QList<Window>{looking(1, 100, mousepad, "org.xfce.mousepad", "org.xfce.mousepad", "org.xfce.mousepad")}
            << QList<Launched>{} << QStringList{"100 my-mousepad 1"};
        // Without launch or variables, the installed app id is preferred to the class id
        // "mousepad".
        QTest::newRow("the GTK app started by hand keeps its app id")
            << QList<ProcessFacts>{proc(100, 1, "mousepad")}
            << QList<Window>{looking(1, 100, mousepad, {}, "mousepad", "org.xfce.mousepad")} << QList<Launched>{}
            << QStringList{"100 org.xfce.mousepad 1"};
        // Chromium runs web apps in the browser's process: --app windows have their own
        // WM_CLASS instance, which the web app's entry names.
        const QString browser = QStringLiteral("chromium\nChromium");
        // Its class equals the browser's and just the instance part differs, so comparing classes
        // alone could not tell the two apart.
        const QString webApp = QStringLiteral("app.example.org\nChromium");
        // Window 2 differs from the first look and another entry claims it, so it splits off. Both
        // instances report root 200, which shows that the root pid alone does not identify an
        // instance.
        QTest::newRow("a web app opened beside the browser Ostrel launched")
            << QList<ProcessFacts>{proc(200, 1, "chromium"), proc(201, 200, "chromium")}
            << QList<Window>{looking(1, 200, browser, "chromium", "chromium"), looking(2, 200, webApp, "webapp", "webapp"),
                             looking(3, 200, browser, "chromium", "chromium")}
            << QList<Launched>{{200, 1000, "chromium"}} << QStringList{"200 chromium 1 3", "200 webapp 2"};
        QTest::newRow("the browser opened beside the web app Ostrel launched")
            << QList<ProcessFacts>{proc(200, 1, "chromium")}
            << QList<Window>{looking(1, 200, webApp, "webapp", "webapp"), looking(2, 200, browser, "chromium", "chromium"),
                             looking(3, 200, webApp, "webapp", "webapp")}
            << QList<Launched>{{200, 1000, "webapp"}} << QStringList{"200 webapp 1 3", "200 chromium 2"};
        // A different look is not enough to split: no entry claims window 2, and its class id
        // "chromium" does not count as a claim.
        QTest::newRow("a later window no other entry claims stays the launch's")
            << QList<ProcessFacts>{proc(200, 1, "chromium")}
            << QList<Window>{looking(1, 200, webApp, "webapp", "webapp"), looking(2, 200, "devtools\nChromium", {}, "chromium")}
            << QList<Launched>{{200, 1000, "webapp"}} << QStringList{"200 webapp 1 2"};
        // The window is the launch's first, so its look becomes the launch's own and the claim by
        // debian-xterm has no effect.
        QTest::newRow("a wrapper's program keeps a class another entry claims")
            << QList<ProcessFacts>{launchedFrom(proc(210, 1, "sh"), "/apps/bar.desktop"), launchedFrom(proc(211, 210, "xterm"), "/apps/bar.desktop")}
            << QList<Window>{looking(1, 211, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{{210, 1000, "bar"}}
            << QStringList{"210 bar 1"};

        // systemd scopes: the process that entered the unit and what it started are the app;
        // what is left there after it quit is not.
        const QByteArray scope = "app-gnome-org.example.Tray-299.scope";
        // The scope name ends in 299, not 300, and no parent is known, so the unit says nothing
        // about this process and its class decides.
        QTest::newRow("an orphan left in an app's scope")
            << QList<ProcessFacts>{inUnit(proc(300, 1, "xterm"), "org.example.Tray", scope)}
            << QList<Window>{looking(1, 300, "xterm\nFoo", "foo", "foo")} << QList<Launched>{} << QStringList{"300 foo 1"};
        // The parent is found this time, but being the service manager it is no proof that 300 was
        // started as the app.
        QTest::newRow("an orphan adopted by the user's service manager")
            << QList<ProcessFacts>{outside(proc(50, 1, "systemd"), "init.scope"), inUnit(proc(300, 50, "xterm"), "org.example.Tray", scope)}
            << QList<Window>{looking(1, 300, "xterm\nFoo", "foo", "foo")} << QList<Launched>{} << QStringList{"300 foo 1"};
        QTest::newRow("the process named in its scope's name")
            << QList<ProcessFacts>{inUnit(proc(299, 1, "tray-thing"), "org.example.Tray", scope)}
            << QList<Window>{looking(1, 299, "tray-thing\nTray-thing", {}, "tray-thing")} << QList<Launched>{}
            << QStringList{"299 org.example.Tray 1"};
        // The window belongs to 401, but its parent 400 is the pid in the scope name, so the root
        // is 400 and the unit's id beats the class.
        QTest::newRow("a wrapper in the scope forks the program")
            << QList<ProcessFacts>{outside(proc(10, 1, "gnome-shell")), inUnit(proc(400, 10, "sh"), "org.example.Tray", "app-gnome-org.example.Tray-400.scope"),
                                   inUnit(proc(401, 400, "xterm"), "org.example.Tray", "app-gnome-org.example.Tray-400.scope")}
            << QList<Window>{looking(1, 401, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{}
            << QStringList{"400 org.example.Tray 1"};
        // "8f2c" is no pid to compare with. What marks 400 as the process that entered the scope
        // is its parent 10, running outside it.
        QTest::newRow("a scope without the pid, placed by a launcher that runs")
            << QList<ProcessFacts>{outside(proc(10, 1, "plasmashell")), inUnit(proc(400, 10, "sh"), "org.example.Tray", "app-org.example.Tray-8f2c.scope"),
                                   inUnit(proc(401, 400, "xterm"), "org.example.Tray", "app-org.example.Tray-8f2c.scope")}
            << QList<Window>{looking(1, 401, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{}
            << QStringList{"400 org.example.Tray 1"};
        // The parent is the service manager, as with the adopted orphan above, but the unit is a
        // service, whose main process that manager starts itself.
        QTest::newRow("the main process of an app's service")
            << QList<ProcessFacts>{outside(proc(50, 1, "systemd"), "init.scope"),
                                   inUnit(proc(420, 50, "tray-thing"), "org.example.Tray", "app-org.example.Tray@8f2c.service")}
            << QList<Window>{looking(1, 420, "tray-thing\nTray-thing", {}, "tray-thing")} << QList<Launched>{}
            << QStringList{"420 org.example.Tray 1"};

        // A terminal passes its environment on: what its shell starts inherits the terminal's
        // launch variables, but is no part of the terminal.
        const QString st = QStringLiteral("/apps/st.desktop");
        // The variables are not pinned to a pid here, so all four processes look equally launched
        // from the entry; 502 and 503 are both children of the shell 501.
        const QList<ProcessFacts> terminal{launchedFrom(proc(500, 1, "st"), st), launchedFrom(proc(501, 500, "bash"), st),
                                           launchedFrom(proc(502, 501, "xterm"), st), launchedFrom(proc(503, 501, "what"), st)};
        QTest::newRow("a program started from the shell of a terminal Ostrel launched")
            << terminal << QList<Window>{looking(1, 500, "st\nst-256color", {}, "st"), looking(2, 502, "xterm\nFoo", "foo", "foo")}
            << QList<Launched>{{500, 1000, "st"}} << QStringList{"500 st 1", "502 foo 2"};
        // Nothing names 503 except the inherited entry file, which must not be used, so the
        // expected id is "-" and not the terminal's.
        QTest::newRow("an unknown program started from the terminal's shell")
            << terminal << QList<Window>{looking(1, 500, "st\nst-256color", {}, "st"), looking(2, 503, "what\nWhat")}
            << QList<Launched>{{500, 1000, "st"}} << QStringList{"500 st 1", "503 - 2"};
        // With no launch record left, 500 has to be recognised as the launch from its variables
        // alone.
        QTest::newRow("the same, after Ostrel restarted")
            << terminal << QList<Window>{looking(1, 500, "st\nst-256color", {}, "st"), looking(2, 502, "xterm\nFoo", "foo", "foo")}
            << QList<Launched>{} << QStringList{"500 st 1", "502 foo 2"};
        // Same inheritance as in the terminal, opposite result: the script has no window of its
        // own, so the program's window is the launch's first.
        QTest::newRow("a launcher script's program is the launch")
            << QList<ProcessFacts>{launchedFrom(proc(600, 1, "sh"), "/apps/tool.desktop"), launchedFrom(proc(601, 600, "tool-bin"), "/apps/tool.desktop")}
            << QList<Window>{looking(1, 601, "tool\nTool", "foo", "foo")} << QList<Launched>{{600, 1000, "tool"}}
            << QStringList{"600 tool 1"};

        // The variables pinned to the launched process's pid, as GLib's launcher and Ostrel's
        // set them: a descendant that inherited them belongs to the launch along its own tree.
        const QString bar = QStringLiteral("/apps/bar.desktop");
        const QList<ProcessFacts> forked{launchedFrom(proc(210, 1, "sh"), bar, 210), launchedFrom(proc(211, 210, "xterm"), bar, 210)};
        QTest::newRow("pinned: a wrapper's forked program is the launch")
            << forked << QList<Window>{looking(1, 211, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{{210, 1000, "bar"}}
            << QStringList{"210 bar 1"};
        // Without a record, the pinned pid still leads to the launch: 210 runs and is the parent
        // of 211.
        QTest::newRow("pinned: the same, started by the desktop's launcher")
            << forked << QList<Window>{looking(1, 211, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{}
            << QStringList{"210 bar 1"};
        const QList<ProcessFacts> pinnedTerminal{launchedFrom(proc(500, 1, "st"), st, 500), launchedFrom(proc(501, 500, "bash"), st, 500),
                                                 launchedFrom(proc(502, 501, "xterm"), st, 500)};
        QTest::newRow("pinned: a program started from a terminal's shell")
            << pinnedTerminal << QList<Window>{looking(1, 500, "st\nst-256color", {}, "st"), looking(2, 502, "xterm\nFoo", "foo", "foo")}
            << QList<Launched>{{500, 1000, "st"}} << QStringList{"500 st 1", "502 foo 2"};
        QTest::newRow("pinned: the same, after Ostrel restarted")
            << pinnedTerminal << QList<Window>{looking(1, 500, "st\nst-256color", {}, "st"), looking(2, 502, "xterm\nFoo", "foo", "foo")}
            << QList<Launched>{} << QStringList{"500 st 1", "502 foo 2"};
        const QString tool = QStringLiteral("/apps/tool.desktop");
        // 702 names 700, which runs, but its parent is 1, so it is not in that launch's tree. The
        // launch, left without windows, is listed after the instance that has one.
        QTest::newRow("pinned: an orphan of a launch that runs")
            << QList<ProcessFacts>{launchedFrom(proc(700, 1, "tool-bin"), tool, 700), launchedFrom(proc(702, 1, "xterm"), tool, 700)}
            << QList<Window>{looking(1, 702, "xterm\nFoo", "foo", "foo")} << QList<Launched>{{700, 1000, "tool"}}
            << QStringList{"702 foo 1", "700 tool"};
        // The script exited; its program was taken on as the launch and starts one of its own.
        QTest::newRow("pinned: what a launcher script's program starts")
            << QList<ProcessFacts>{launchedFrom(proc(601, 1, "tool-bin"), tool, 600), launchedFrom(proc(602, 601, "tool-view"), tool, 600)}
            << QList<Window>{looking(1, 602, "tool\nTool", "foo", "foo")} << QList<Launched>{{600, 900, "tool"}, {601, 1000, "tool"}}
            << QStringList{"601 tool 1"};
        // 799 is neither running nor an ancestor, so the entry file is ignored. The class names
        // the window, and the root stays 801 because its parent runs another program.
        QTest::newRow("pinned: variables naming a pid that is not an ancestor")
            << QList<ProcessFacts>{launchedFrom(proc(800, 1, "sh"), bar, 799), launchedFrom(proc(801, 800, "xterm"), bar, 799)}
            << QList<Window>{looking(1, 801, "xterm\nXTerm", "debian-xterm", "debian-xterm")} << QList<Launched>{}
            << QStringList{"801 debian-xterm 1"};
    }
    void build()
    {
        QFETCH(QList<ProcessFacts>, processes);
        QFETCH(QList<Window>, windows);
        QFETCH(QList<Launched>, launched);
        QHash<qint64, ProcessFacts> table;
        for (const ProcessFacts &p : processes)
            table.insert(p.pid, p);
        // Each row gets a fresh builder, so looks remembered in one row cannot leak into the next.
        // The table is filled beforehand because the builder reads it by reference.
        InstanceBuilder builder = builderOver(table);
        QTEST(describe(builder.build(windows, launched)), "expected");
    }

    // What a launch's first window looked like outlives that window while the launch has others.
    void firstLookOutlivesItsWindow()
    {
        const QHash<qint64, ProcessFacts> table{{200, proc(200, 1, "chromium")}};
        InstanceBuilder builder = builderOver(table);
        const QList<Launched> launched{{200, 1000, "chromium"}};
        const Window browser = looking(1, 200, "chromium\nChromium", "chromium", "chromium");
        const Window webApp = looking(2, 200, "app.example.org\nChromium", "webapp", "webapp");
        // The browser window has to come first in this call: it fixes the look that the calls
        // below rely on.
        QCOMPARE(describe(builder.build({browser, webApp}, launched)), (QStringList{"200 chromium 1", "200 webapp 2"}));
        // The browser window closed: the web app's window does not become the browser's.
        QCOMPARE(describe(builder.build({webApp}, launched)), QStringList{"200 webapp 2"});
        // A new window id with the old look returns to the launch, so it is the look that is
        // remembered, not the window.
        Window another = browser;
        another.id = 3;
        QCOMPARE(describe(builder.build({webApp, another}, launched)), (QStringList{"200 webapp 2", "200 chromium 3"}));
        // Nor while the browser lives on without a window.
        builder.build({}, launched);
        // The call with no windows must not clear the remembered look while process 200 is still
        // running.
        QCOMPARE(describe(builder.build({webApp}, launched)), QStringList{"200 webapp 2"});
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
        // This row fills every source; the later ones empty or spoil the stronger sources, so that
        // the next in order has to answer.
        QTest::newRow("installed app-id property first") << "org.gnome.Gedit" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "org.gnome.Gedit";
        // The property is dropped because no entry has it, while the sandbox id is taken although
        // idForAppId below does not know it either.
        QTest::newRow("an app id no entry has goes on") << "org.gtk.WidgetFactory" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "flat.pak";
        QTest::newRow("sandbox before provenance") << "" << "flat.pak" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "flat.pak";
        QTest::newRow("Ostrel's launch before WM_CLASS") << "" << "" << "gedit" << "/a/gio.desktop" << true << "unit" << "exe" << "mine";
        QTest::newRow("GIO launch before WM_CLASS") << "" << "" << "gedit" << "/a/gio.desktop" << false << "unit" << "exe" << "gio";
        QTest::newRow("installed unit before WM_CLASS") << "" << "" << "gedit" << "" << false << "unit" << "exe" << "unit";
        // "stray" is not installed, so the unit is passed over and the class answers.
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
        // Set directly, without gioFile or gioPid, as for a process whose variables name itself.
        p.gioDesktopFile = gioFile;
        // The scope name ends in 10, this process's pid, so it counts as the one that entered the
        // unit.
        p = inUnit(p, unit, "app-gnome-" + unit.toUtf8() + "-10.scope");
        InstanceBuilder builder;
        // Returns the address of the local p, which therefore must be complete by now and outlive
        // the builder's use.
        builder.process = [&p](qint64 pid) { return pid == p.pid ? &p : nullptr; };
        builder.idForFile = [](const QString &path) { return path == QLatin1String("/a/gio.desktop") ? QStringLiteral("gio") : QString(); };
        builder.idForExecutable = [](const QString &name) { return name == QLatin1String("exe") ? QStringLiteral("by-exe") : QString(); };
        builder.idForAppId = [](const QString &id) {
            return id == QLatin1String("org.gnome.Gedit") || id == QLatin1String("unit") ? id : QString();
        };
        Window w = win(1, 10, wmClassId);
        w.propertyId = property;
        // The start time equals proc()'s default; another value would make the record refer to a
        // different process.
        const QList<Launched> mine = launched ? QList<Launched>{{10, 1000, "mine"}} : QList<Launched>{};
        QTEST(builder.windowIdentity(w, mine), "id");
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestInstanceBuilder)
#include "tst_instancebuilder.moc"
