// One request of Ostrel to KWin's windows. The bridge carries this function and runs it for
// each request Ostrel answers its question with; where the bridge does not ask, Ostrel loads
// it with ostrel-once.js as a one-shot script, which runs one request and reports back.
// `args` carries what a verb needs beyond the windows: for "place", the frame (global), the
// state and the desktop to put them in.
function perform(verb, ids, args) {
    const kwin6 = typeof workspace.windowList === "function";
    const all = kwin6 ? workspace.windowList() : workspace.clientList();
    for (let i = 0; i < all.length; ++i) {
        const w = all[i];
        if (ids.indexOf(String(w.internalId)) < 0)
            continue;
        if (verb === "minimize") {
            w.minimized = true;
        } else if (verb === "unminimize") {
            w.minimized = false;
        } else if (verb === "activate") {
            w.minimized = false;
            if (kwin6)
                workspace.activeWindow = w;
            else
                workspace.activeClient = w;
        } else if (verb === "close") {
            w.closeWindow();
        } else if (verb === "place") {
            placeWindow(w, args);
        }
    }
    function placeWindow(w, p) {
        if (!p || typeof p !== "object" || ![p.x, p.y, p.width, p.height].every((n) => typeof n === "number"))
            return;
        if (typeof p.desktop === "string" && p.desktop) {
            if (w.desktops && typeof w.desktops.length === "number") {
                const desktops = workspace.desktops && typeof workspace.desktops.length === "number" ? workspace.desktops : [];
                const wanted = desktops.filter((d) => String(d.id) === p.desktop);
                if (wanted.length)
                    w.desktops = wanted;
            } else {
                const n = Number(p.desktop);
                if (n >= 1 && n <= workspace.desktops)
                    w.desktop = n;
            }
        }
        // The frame is the one to restore to: set with the window in its normal state.
        if (w.fullScreen && !p.fullscreen)
            w.fullScreen = false;
        if (typeof w.setMaximize === "function")
            w.setMaximize(false, false);
        w.frameGeometry = { x: p.x, y: p.y, width: p.width, height: p.height };
        if (p.maximized && typeof w.setMaximize === "function")
            w.setMaximize(true, true);
        if (p.fullscreen)
            w.fullScreen = true;
    }
}
