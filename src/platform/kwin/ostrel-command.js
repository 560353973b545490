// One request of Ostrel to KWin: run once, then Ostrel unloads it. Commands travel this way
// so that the bridge needs no poll or timer to hear them.
(function () {
    const ids = @OSTREL_WINDOWS@;
    const verb = "@OSTREL_VERB@";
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
        }
    }
    callDBus("@OSTREL_SERVICE@", "@OSTREL_PATH@", "@OSTREL_INTERFACE@", "commandDone", "@OSTREL_PLUGIN@");
})();
