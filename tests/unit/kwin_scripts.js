// Ostrel's KWin scripts against fake workspaces with KWin 5.27's names (clientList,
// clientAdded, activeClient) and KWin 6's (windowList, windowAdded, activeWindow): what the
// bridge reports, what a request does to which window, and how the bridge asks for requests.
//   node kwin_scripts.js SRC/platform/kwin
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const dir = process.argv[2];
const SERVICE = ":1.42", PATH = "/org/tavrin/Ostrel/KWinBridge", IFACE = "org.tavrin.Ostrel.KWinBridge";
const fill = (text) => text.replace(/@OSTREL_SERVICE@/g, SERVICE).replace(/@OSTREL_PATH@/g, PATH)
    .replace(/@OSTREL_INTERFACE@/g, IFACE);

function signal() {
    const slots = [];
    return { connect: (slot) => slots.push(slot), emit: (...args) => slots.forEach((slot) => slot(...args)) };
}
let nextId = 1;
function fakeWindow(appId, extra) {
    const id = `{00000000-0000-4000-8000-${String(nextId++).padStart(12, "0")}}`;
    return Object.assign({
        internalId: id, desktopFileName: appId, pid: 1000 + nextId, minimized: false, caption: appId,
        normalWindow: true, dialog: false, specialWindow: false, skipTaskbar: false, minimizable: true,
        transient: false, transientFor: null, active: false, closed: false,
        minimizedChanged: signal(), captionChanged: signal(), desktopFileNameChanged: signal(),
        frameGeometryChanged: signal(), fullScreenChanged: signal(), moveResizedChanged: signal(),
        frameGeometry: { x: 10, y: 20, width: 300, height: 200 }, fullScreen: false, move: false, resize: false,
        closeWindow() { this.closed = true; },
    }, extra || {});
}
// Each has two outputs side by side and two desktops, in its version's terms: KWin 5.27 by
// number (screen, desktop), KWin 6 by object (output, desktops).
const OUTPUTS = [{ name: "DP-1", geometry: { x: 0, y: 0, width: 1920, height: 1080 } },
                 { name: "HDMI-A-1", geometry: { x: 1920, y: 0, width: 1280, height: 1024 } }];
const DESKTOPS = [{ id: "d-one", x11DesktopNumber: 1 }, { id: "d-two", x11DesktopNumber: 2 }];
function areaOf(kwin6, target) { // the work area: 30 pixels of panel at the top of each output
    let o;
    if (typeof target === "number")
        o = OUTPUTS[target]; // KWin 5.27: a screen number
    else if (target && target.frameGeometry)
        o = kwin6 ? target.output : OUTPUTS[target.screen]; // a window
    else
        o = target; // KWin 6: an output
    const g = (o || OUTPUTS[0]).geometry;
    return { x: g.x, y: g.y + 30, width: g.width, height: g.height - 30 };
}
function versioned(kwin6, w) { // where a window is, in that version's terms
    if (kwin6) {
        w.output = w.output || OUTPUTS[0];
        w.desktops = w.desktops || [DESKTOPS[0]];
        w.maximizeMode = w.maximizeMode || 0;
        w.desktopsChanged = signal();
        w.outputChanged = signal();
        w.maximizedChanged = signal();
    } else {
        w.screen = w.screen || 0;
        w.desktop = w.desktop || 1;
        w.desktopChanged = signal();
        w.screenChanged = signal();
    }
    w.maximizeCalls = [];
    w.setMaximize = function (vertically, horizontally) { this.maximizeCalls.push([vertically, horizontally]); };
    return w;
}
function fakeWorkspace(kwin6, windows) {
    const common = {
        clientArea: (option, target) => areaOf(kwin6, target),
        currentDesktop: kwin6 ? DESKTOPS[0] : 1,
    };
    windows.forEach((w) => versioned(kwin6, w));
    return Object.assign(common, kwin6
        ? { windowList: () => windows, windowAdded: signal(), windowRemoved: signal(), windowActivated: signal(), activeWindow: null,
            screens: OUTPUTS, desktops: DESKTOPS, screensChanged: signal() }
        : { clientList: () => windows, clientAdded: signal(), clientRemoved: signal(), clientActivated: signal(), activeClient: null,
            numScreens: 2, desktops: 2, numberScreensChanged: signal(), clientMaximizeSet: signal() });
}
// Runs the files as one script, as Ostrel joins them; the calls made are returned.
function run(files, workspace, replace) {
    const calls = [];
    let text = fill([].concat(files).map((file) => fs.readFileSync(path.join(dir, file), "utf8")).join("\n"));
    for (const [from, to] of Object.entries(replace || {}))
        text = text.split(from).join(to);
    const printed = [];
    vm.runInNewContext(text, {
        workspace, callDBus: (...args) => calls.push(args), print: (line) => printed.push(line), JSON, String, Number, Math, Array,
    });
    Object.defineProperty(calls, "printed", { value: printed }); // unseen by deepStrictEqual
    return calls;
}
const BRIDGE = ["ostrel-command.js", "ostrel-bridge.js"];

for (const kwin6 of [false, true]) {
    const api = kwin6 ? "KWin 6" : "KWin 5.27";
    const added = kwin6 ? "windowAdded" : "clientAdded", removed = kwin6 ? "windowRemoved" : "clientRemoved";
    const activated = kwin6 ? "windowActivated" : "clientActivated", active = kwin6 ? "activeWindow" : "activeClient";

    // The bridge: a first list, then events, all to Ostrel's own name only.
    const app = fakeWindow("org.example.Editor", { active: true });
    const dialog = fakeWindow("org.example.Editor", { normalWindow: false, dialog: true, transient: true, transientFor: app });
    const panel = fakeWindow("org.kde.plasmashell", { normalWindow: false, specialWindow: true });
    const windows = [app, dialog, panel];
    const ws = fakeWorkspace(kwin6, windows);
    const bridgeCalls = run(BRIDGE, ws);
    assert.deepStrictEqual(bridgeCalls.map((c) => c[3]), ["outputList", "windowList", "nextRequests"],
                           `${api}: the outputs and a list at start, then the question for requests`);
    // The question stands apart; what follows are the reports.
    bridgeCalls.splice(2, 1);
    const calls = bridgeCalls;
    const outputCall = calls.shift();
    assert.deepStrictEqual(outputCall.slice(0, 4), [SERVICE, PATH, IFACE, "outputList"], `${api}: the outputs come first`);
    assert.deepStrictEqual(JSON.parse(outputCall[4]), [
        { name: kwin6 ? "DP-1" : "0", area: { x: 0, y: 30, width: 1920, height: 1050 } },
        { name: kwin6 ? "HDMI-A-1" : "1", area: { x: 1920, y: 30, width: 1280, height: 994 } },
    ], `${api}: each output with its work area`);
    assert.strictEqual(calls.length, 1, `${api}: one report at start`);
    assert.deepStrictEqual(calls[0].slice(0, 4), [SERVICE, PATH, IFACE, "windowList"], `${api}: the first list goes to Ostrel`);
    const listed = JSON.parse(calls[0][4]);
    assert.deepStrictEqual(listed.map((w) => w.id), [app.internalId, dialog.internalId], `${api}: panels are not apps`);
    assert.deepStrictEqual(listed[0], {
        id: app.internalId, appId: "org.example.Editor", pid: app.pid, minimized: false, caption: "org.example.Editor",
        taskbar: true, minimizable: true, parent: "", active: true,
        place: { frame: { x: 10, y: 20, width: 300, height: 200 }, area: { x: 0, y: 30, width: 1920, height: 1050 },
                 output: kwin6 ? "DP-1" : "0", desktop: kwin6 ? "d-one" : "1", maximized: false, fullscreen: false },
    }, `${api}: the facts of a window`);
    assert.strictEqual(listed[1].parent, app.internalId, `${api}: a dialog names its parent`);
    assert.strictEqual(listed[1].taskbar, false, `${api}: a dialog is not on the taskbar`);

    const event = (n) => ({ method: calls[n][3], kind: calls[n][4], facts: JSON.parse(calls[n][5]) });
    app.minimized = true;
    app.minimizedChanged.emit();
    assert.deepStrictEqual([event(1).method, event(1).kind, event(1).facts.minimized], ["windowEvent", "changed", true],
                           `${api}: minimizing is reported`);
    const late = fakeWindow("");
    windows.push(late);
    ws[added].emit(late);
    assert.deepStrictEqual([event(2).kind, event(2).facts.appId], ["added", ""], `${api}: a new window is reported`);
    late.desktopFileName = "org.example.Late";
    late.desktopFileNameChanged.emit();
    assert.deepStrictEqual([event(3).kind, event(3).facts.appId], ["changed", "org.example.Late"],
                           `${api}: an app id set later is reported`);
    ws[activated].emit(late);
    assert.strictEqual(event(4).kind, "activated", `${api}: activation is reported`);
    ws[activated].emit(null); // the desktop got focus
    ws[added].emit(fakeWindow("org.kde.plasmashell", { normalWindow: false, specialWindow: true }));
    assert.strictEqual(calls.length, 5, `${api}: no report for focus on nothing or for a panel`);
    ws[removed].emit(late);
    assert.deepStrictEqual([event(5).kind, event(5).facts.id], ["removed", late.internalId], `${api}: removal is reported`);
    assert.ok(calls.every((c) => c[0] === SERVICE && c[1] === PATH && c[2] === IFACE), `${api}: only Ostrel hears of windows`);

    // Where a window is: reported once a move by hand ends, not at every step of it.
    const before = calls.length;
    app.move = true;
    app.frameGeometry = { x: 1990, y: 100, width: 640, height: 480 };
    app.frameGeometryChanged.emit();
    assert.strictEqual(calls.length, before, `${api}: nothing while the window is being moved`);
    app.move = false;
    if (kwin6) {
        app.output = OUTPUTS[1];
        app.desktops = [DESKTOPS[1]];
        app.maximizeMode = 3;
    } else {
        app.screen = 1;
        app.desktop = -1;
        ws.clientMaximizeSet.emit(app, true, true);
    }
    app.moveResizedChanged.emit();
    assert.deepStrictEqual(event(calls.length - 1).facts.place, {
        frame: { x: 1990, y: 100, width: 640, height: 480 }, area: { x: 1920, y: 30, width: 1280, height: 994 },
        output: kwin6 ? "HDMI-A-1" : "1", desktop: kwin6 ? "d-two" : "", maximized: true, fullscreen: false,
    }, `${api}: the new place, on every desktop for KWin 5.27's -1`);

    // Requests through the standing question: each answer's requests are done, in order, and
    // the bridge asks again, also after an answer it cannot read or a request that fails.
    const x = fakeWindow("x"), y = fakeWindow("y");
    const asked = run(BRIDGE, fakeWorkspace(kwin6, [x, y]));
    const questions = () => asked.filter((c) => c[3] === "nextRequests");
    const answerLast = (reply) => {
        const q = questions();
        const last = q[q.length - 1];
        assert.deepStrictEqual(last.slice(0, 4), [SERVICE, PATH, IFACE, "nextRequests"], `${api}: Ostrel is asked`);
        assert.strictEqual(typeof last[4], "function", `${api}: the question waits for its answer`);
        last[4](reply);
    };
    assert.strictEqual(questions().length, 1, `${api}: one question at a time`);
    answerLast(JSON.stringify([{ verb: "minimize", ids: [x.internalId, y.internalId] },
                               { verb: "unminimize", ids: [y.internalId] }]));
    assert.deepStrictEqual([x.minimized, y.minimized], [true, false], `${api}: an answer's requests, in order`);
    assert.strictEqual(questions().length, 2, `${api}: asked again once answered`);
    answerLast("[]");
    assert.strictEqual(questions().length, 3, `${api}: an empty answer (the timeout's renewal) asks again`);
    answerLast("not json");
    assert.strictEqual(questions().length, 4, `${api}: an unreadable answer still asks again`);
    answerLast(JSON.stringify([{ verb: "activate" }, { verb: 7, ids: [] }, null, { verb: "activate", ids: [y.internalId] }]));
    assert.strictEqual(questions().length, 5, `${api}: malformed requests are skipped`);
    assert.strictEqual(y.minimized, false, `${api}: the well-formed request after them is done`);
    const broken = fakeWindow("broken");
    Object.defineProperty(broken, "minimized", { get: () => false, set: () => { throw new Error("gone"); } });
    const shaky = run(BRIDGE, fakeWorkspace(kwin6, [broken, x]));
    const shakyQuestion = shaky.filter((c) => c[3] === "nextRequests")[0];
    shakyQuestion[4](JSON.stringify([{ verb: "minimize", ids: [broken.internalId] }, { verb: "unminimize", ids: [x.internalId] }]));
    assert.strictEqual(x.minimized, false, `${api}: a request that throws does not stop the next`);
    assert.ok(shaky.printed.some((line) => line.includes("minimize failed")), `${api}: the failure is printed`);
    assert.strictEqual(shaky.filter((c) => c[3] === "nextRequests").length, 2, `${api}: and the bridge asks again`);
    // Sent to sleep after a quiet spell: no question until KWin has window news again.
    const sleeper = fakeWindow("s");
    const sleepy = run(BRIDGE, fakeWorkspace(kwin6, [sleeper, x]));
    const sleepyQuestions = () => sleepy.filter((c) => c[3] === "nextRequests");
    sleepyQuestions()[0][4](JSON.stringify([{ verb: "minimize", ids: [x.internalId] }, { verb: "sleep", ids: [] }]));
    assert.strictEqual(x.minimized, true, `${api}: the requests before the sleep are done`);
    assert.strictEqual(sleepyQuestions().length, 1, `${api}: a sleeping bridge does not ask`);
    sleeper.minimizedChanged.emit();
    assert.strictEqual(sleepyQuestions().length, 2, `${api}: window news wakes it and it asks`);
    sleeper.captionChanged.emit();
    assert.strictEqual(sleepyQuestions().length, 2, `${api}: an awake bridge does not ask twice`);

    assert.ok(asked.every((c) => c[0] === SERVICE && c[1] === PATH && c[2] === IFACE), `${api}: only Ostrel is asked`);

    // A fresh bridge's first question answered with these requests.
    const perform = (target, ...requests) => {
        const bridge = run(BRIDGE, target);
        bridge.filter((c) => c[3] === "nextRequests")[0][4](JSON.stringify(requests));
        assert.ok(!bridge.printed.some((line) => line.includes("failed")), `${api}: ${bridge.printed.join("; ")}`);
    };

    // One-shot scripts, where the bridge does not ask: the verb is done to the listed windows
    // only, then Ostrel hears it is done.
    const command = (verb, ids, target, args) => run(["ostrel-command.js", "ostrel-once.js"], target, {
        "@OSTREL_WINDOWS@": JSON.stringify(ids), "@OSTREL_VERB@": verb, "@OSTREL_PLUGIN@": "ostrel-command-7",
        "@OSTREL_ARGS@": JSON.stringify(args || {}),
    });
    const a = fakeWindow("a"), b = fakeWindow("b");
    const target = fakeWorkspace(kwin6, [a, b]);
    let done = command("minimize", [a.internalId], target);
    assert.deepStrictEqual([a.minimized, b.minimized], [true, false], `${api}: minimize`);
    assert.deepStrictEqual(done, [[SERVICE, PATH, IFACE, "commandDone", "ostrel-command-7"]], `${api}: done is reported`);
    b.minimized = true;
    command("unminimize", [a.internalId, b.internalId], target);
    assert.deepStrictEqual([a.minimized, b.minimized], [false, false], `${api}: unminimize`);
    b.minimized = true;
    command("activate", [b.internalId], target);
    assert.strictEqual(target[active], b, `${api}: activate sets ${active}`);
    assert.strictEqual(b.minimized, false, `${api}: activate restores`);
    command("close", [a.internalId], target);
    assert.deepStrictEqual([a.closed, b.closed], [true, false], `${api}: close`);

    // Place: the frame is set with the window in its normal state, then maximized or full
    // screen as saved, on the saved desktop when this KWin has it. The place travels as the
    // request's arguments, in a one-shot script as in the bridge's answer.
    const wanted = { x: 2000, y: 50, width: 700, height: 500, maximized: true, fullscreen: false, desktop: kwin6 ? "d-two" : "2" };
    b.fullScreen = true;
    done = command("place", [b.internalId], target, wanted);
    assert.deepStrictEqual({ ...b.frameGeometry }, { x: 2000, y: 50, width: 700, height: 500 }, `${api}: place sets the frame`);
    assert.deepStrictEqual(b.maximizeCalls, [[false, false], [true, true]], `${api}: restored, framed, then maximized`);
    assert.strictEqual(b.fullScreen, false, `${api}: no longer full screen`);
    assert.deepStrictEqual(kwin6 ? b.desktops : b.desktop, kwin6 ? [DESKTOPS[1]] : 2, `${api}: on its desktop`);
    assert.deepStrictEqual({ ...a.frameGeometry }, { x: 10, y: 20, width: 300, height: 200 }, `${api}: a window not listed stays`);
    assert.deepStrictEqual(done, [[SERVICE, PATH, IFACE, "commandDone", "ostrel-command-7"]], `${api}: placing is reported done`);
    command("place", [b.internalId], target, { ...wanted, maximized: false, fullscreen: true, desktop: "nowhere" });
    assert.strictEqual(b.fullScreen, true, `${api}: full screen as saved`);
    assert.deepStrictEqual(kwin6 ? b.desktops : b.desktop, kwin6 ? [DESKTOPS[1]] : 2, `${api}: a desktop this KWin lacks is left`);
    for (const args of [undefined, {}, { x: 1, y: 2 }, { x: "1", y: 2, width: 3, height: 4 }, "nowhere"]) {
        const c = fakeWindow("c");
        const one = fakeWorkspace(kwin6, [c]);
        perform(one, { verb: "place", ids: [c.internalId], args });
        assert.deepStrictEqual([{ ...c.frameGeometry }, c.maximizeCalls], [{ x: 10, y: 20, width: 300, height: 200 }, []],
                               `${api}: a place without a whole frame (${JSON.stringify(args)}) leaves the window`);
    }
    // Through the bridge: the place is done in the answer's order, before the activation
    // that came after it in the same pass.
    const p = fakeWindow("p");
    const placing = fakeWorkspace(kwin6, [p]);
    const order = [];
    Object.defineProperty(p, "frameGeometry", {
        get() { return this._frame || { x: 10, y: 20, width: 300, height: 200 }; },
        set(f) { order.push("frame"); this._frame = f; },
    });
    Object.defineProperty(placing, kwin6 ? "activeWindow" : "activeClient", { set() { order.push("activate"); }, get() { return null; } });
    perform(placing, { verb: "place", ids: [p.internalId], args: { x: 5, y: 6, width: 7, height: 8, maximized: false, fullscreen: false, desktop: "" } },
            { verb: "activate", ids: [p.internalId] });
    assert.deepStrictEqual([{ ...p.frameGeometry }, order], [{ x: 5, y: 6, width: 7, height: 8 }, ["frame", "activate"]],
                           `${api}: the bridge places, then activates`);

    // Placing Ostrel's panel: only the window of Ostrel's pid, caption and width, under the
    // pointer, kept inside the work area; one that is not mapped yet is placed when it shows.
    const place = (target) => run("ostrel-place.js", target, {
        "@OSTREL_PID@": "4242", "@OSTREL_CAPTION@": "\"Ostrel\"", "@OSTREL_WIDTH@": "380", "@OSTREL_PLUGIN@": "ostrel-command-8",
    });
    const ostrelWindow = (width) => fakeWindow("ostrel", {
        pid: 4242, caption: "Ostrel", frameGeometry: { x: 500, y: 500, width, height: 300 },
        keepAbove: false, onAllDesktops: false, skipTaskbar: false, skipPager: false, skipSwitcher: false,
    });
    const editor = ostrelWindow(520), panelWindow = ostrelWindow(380);
    const screen = Object.assign(fakeWorkspace(kwin6, [editor, panelWindow]), {
        cursorPos: { x: 1590, y: 10 }, clientArea: () => ({ x: 0, y: 0, width: 1600, height: 1000 }),
    });
    done = place(screen);
    assert.deepStrictEqual({ ...panelWindow.frameGeometry }, { x: 1600 - 380 - 8, y: 17, width: 380, height: 300 },
                           `${api}: the panel hangs under the pointer, inside the screen`);
    assert.deepStrictEqual([panelWindow.keepAbove, panelWindow.onAllDesktops, panelWindow.skipTaskbar, panelWindow.skipSwitcher],
                           [true, true, true, true], `${api}: kept above, everywhere, off the taskbar`);
    assert.strictEqual(screen[active], panelWindow, `${api}: the panel gets the focus`);
    assert.strictEqual(editor.frameGeometry.x, 500, `${api}: the editor stays where it is`);
    assert.deepStrictEqual(done, [[SERVICE, PATH, IFACE, "commandDone", "ostrel-command-8"]], `${api}: placing is reported`);

    const later = Object.assign(fakeWorkspace(kwin6, []), {
        cursorPos: { x: 100, y: 990 }, clientArea: () => ({ x: 0, y: 0, width: 1600, height: 1000 }),
    });
    done = place(later);
    assert.deepStrictEqual(done, [], `${api}: nothing to place yet`);
    const shown = ostrelWindow(380);
    later[added].emit(ostrelWindow(520));
    later[added].emit(shown);
    assert.deepStrictEqual({ ...shown.frameGeometry }, { x: 100, y: 990 - 6 - 300, width: 380, height: 300 },
                           `${api}: a pointer low on the screen gets the panel above it`);
    console.log(`PASS ${api}`);
}
