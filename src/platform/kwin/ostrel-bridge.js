// Ostrel's window bridge, loaded into KWin through org.kde.KWin /Scripting. It tells Ostrel
// about windows as they come, change and go; it runs only when KWin has news, never on a timer.
// Ostrel writes its own unique bus name in below before loading it, so that no other client
// that took a name on the bus hears about the user's windows.
// Written for KWin 5.27 (clientList, clientAdded, clientActivated); KWin 6 renamed them to
// windowList, windowAdded and windowActivated, which are used where they exist.
const OSTREL = "@OSTREL_SERVICE@";
const PATH = "@OSTREL_PATH@";
const IFACE = "@OSTREL_INTERFACE@";

const kwin6 = typeof workspace.windowList === "function";
const allWindows = () => (kwin6 ? workspace.windowList() : workspace.clientList());
const added = kwin6 ? workspace.windowAdded : workspace.clientAdded;
const removed = kwin6 ? workspace.windowRemoved : workspace.clientRemoved;
const activated = kwin6 ? workspace.windowActivated : workspace.clientActivated;

// Where a window is: its frame, its output and that output's work area, its desktop, its
// state. KWin 5.27 names outputs by number (screen) and desktops by number (desktop); KWin 6
// has output objects and desktop objects with ids.
const MAXIMIZE_AREA = typeof KWin !== "undefined" && KWin.MaximizeArea !== undefined ? KWin.MaximizeArea : 2;
const maximizedByKWin = {}; // KWin 5.27 tells maximizing only as it happens
function rect(r) {
    return r ? { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) } : null;
}
function outputName(w) {
    return w.output ? String(w.output.name) : w.screen !== undefined ? String(w.screen) : "";
}
function desktopOf(w) {
    if (w.desktops && typeof w.desktops.length === "number")
        return w.desktops.length === 1 ? String(w.desktops[0].id) : "";
    return w.desktop > 0 ? String(w.desktop) : ""; // -1: on every desktop
}
function placeOf(w) {
    const frame = rect(w.frameGeometry);
    const area = typeof workspace.clientArea === "function" ? rect(workspace.clientArea(MAXIMIZE_AREA, w)) : null;
    let maximized;
    if (typeof w.maximizeMode === "number")
        maximized = w.maximizeMode === 3;
    else if (maximizedByKWin[String(w.internalId)] !== undefined)
        maximized = maximizedByKWin[String(w.internalId)];
    else
        maximized = !!frame && !!area && frame.x === area.x && frame.y === area.y && frame.width === area.width && frame.height === area.height;
    return { frame: frame, area: area, output: outputName(w), desktop: desktopOf(w), maximized: maximized, fullscreen: !!w.fullScreen };
}
function outputs() {
    const desktop = workspace.currentDesktop;
    if (workspace.screens && typeof workspace.screens.length === "number")
        return workspace.screens.map((o) => ({ name: String(o.name), area: rect(workspace.clientArea(MAXIMIZE_AREA, o, desktop)) }));
    const out = [];
    for (let i = 0; i < (workspace.numScreens || 0); ++i)
        out.push({ name: String(i), area: rect(workspace.clientArea(MAXIMIZE_AREA, i, desktop)) });
    return out;
}
function tellOutputs() {
    callDBus(OSTREL, PATH, IFACE, "outputList", JSON.stringify(outputs()));
}

// Taskbar windows and their dialogs; panels, menus, tooltips and the like are not apps.
function tracked(w) {
    return !!w && (w.normalWindow || w.dialog) && !w.specialWindow;
}

function facts(w) {
    const parent = w.transient && w.transientFor ? String(w.transientFor.internalId) : "";
    return {
        id: String(w.internalId),
        appId: String(w.desktopFileName || ""),
        pid: Number(w.pid) || 0,
        minimized: !!w.minimized,
        caption: String(w.caption || ""),
        taskbar: !!w.normalWindow && !w.skipTaskbar,
        minimizable: w.minimizable !== false,
        parent: parent,
        active: !!w.active,
        place: placeOf(w),
    };
}

function tell(kind, w) {
    callDBus(OSTREL, PATH, IFACE, "windowEvent", kind, JSON.stringify(facts(w)));
    wake();
}

function watch(w) {
    if (!tracked(w))
        return;
    const changed = () => tell("changed", w);
    w.minimizedChanged.connect(changed);
    w.captionChanged.connect(changed);
    // A Wayland client may set its app id after its first commit.
    if (w.desktopFileNameChanged)
        w.desktopFileNameChanged.connect(changed);
    // Where it is: not at every step of a move or resize by hand, once it ends.
    const moved = () => {
        if (!w.move && !w.resize)
            changed();
    };
    for (const name of ["frameGeometryChanged", "fullScreenChanged", "desktopChanged", "desktopsChanged", "screenChanged",
                        "outputChanged", "maximizedChanged"]) {
        if (w[name])
            w[name].connect(moved);
    }
    if (w.moveResizedChanged)
        w.moveResizedChanged.connect(moved);
}

allWindows().forEach(watch);
added.connect((w) => {
    watch(w);
    if (tracked(w))
        tell("added", w);
});
removed.connect((w) => {
    if (tracked(w))
        tell("removed", w);
});
activated.connect((w) => {
    if (tracked(w))
        tell("activated", w);
});
if (workspace.clientMaximizeSet) {
    workspace.clientMaximizeSet.connect((w, horizontally, vertically) => {
        maximizedByKWin[String(w.internalId)] = !!horizontally && !!vertically;
        if (tracked(w))
            tell("changed", w);
    });
}
for (const name of ["screensChanged", "numberScreensChanged", "screenResized", "virtualScreenGeometryChanged"]) {
    if (workspace[name])
        workspace[name].connect(tellOutputs);
}
tellOutputs();
callDBus(OSTREL, PATH, IFACE, "windowList", JSON.stringify(allWindows().filter(tracked).map(facts)));

// Ostrel's requests come as the answer to a question that stands: Ostrel answers when it has
// requests (or with none before KWin's call timeout), and the bridge asks again at once. A
// request costs one D-Bus reply, not a script load. perform() comes from ostrel-command.js.
// After a quiet spell Ostrel answers "sleep": the bridge asks again at its next window event.
// An error reply ends the questions (callDBus runs no callback then); Ostrel falls back to
// one-shot scripts, so nothing spins.
let asleep = false;
function wake() {
    if (asleep) {
        asleep = false;
        ask();
    }
}
function requestsIn(answer) {
    try {
        const requests = JSON.parse(String(answer || "[]"));
        return Array.isArray(requests) ? requests : [];
    } catch (e) {
        print("ostrel-bridge: unreadable requests: " + e);
        return [];
    }
}
function ask() {
    callDBus(OSTREL, PATH, IFACE, "nextRequests", (answer) => {
        for (const r of requestsIn(answer)) {
            if (!r || typeof r.verb !== "string" || !Array.isArray(r.ids))
                continue;
            if (r.verb === "sleep") {
                asleep = true;
                continue;
            }
            try {
                perform(r.verb, r.ids.map(String), r.args);
            } catch (e) {
                print("ostrel-bridge: " + r.verb + " failed: " + e);
            }
        }
        if (!asleep)
            ask();
    });
}
ask();
