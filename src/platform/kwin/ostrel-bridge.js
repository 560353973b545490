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
                perform(r.verb, r.ids.map(String));
            } catch (e) {
                print("ostrel-bridge: " + r.verb + " failed: " + e);
            }
        }
        if (!asleep)
            ask();
    });
}
ask();
