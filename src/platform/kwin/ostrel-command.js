// One request of Ostrel to KWin: run once, then Ostrel unloads it. Commands travel this way
// so that the bridge needs no poll or timer to hear them.
(function () {
    const ids = @OSTREL_WINDOWS@;
    const verb = "@OSTREL_VERB@";
    const places = @OSTREL_PLACES@; // for "place": window id → frame (global), state, desktop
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
            place(w, places[String(w.internalId)]);
        }
    }
    function place(w, p) {
        if (!p)
            return;
        if (p.desktop) {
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
    callDBus("@OSTREL_SERVICE@", "@OSTREL_PATH@", "@OSTREL_INTERFACE@", "commandDone", "@OSTREL_PLUGIN@");
})();
