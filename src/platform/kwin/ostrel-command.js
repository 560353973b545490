// One request of Ostrel to KWin's windows. The bridge carries this function and runs it for
// each request Ostrel answers its question with; where the bridge does not ask, Ostrel loads
// it with ostrel-once.js as a one-shot script, which runs one request and reports back.
function perform(verb, ids) {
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
}
