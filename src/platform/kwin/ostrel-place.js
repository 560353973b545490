// Puts Ostrel's panel under the pointer, where a Wayland client cannot place itself: kept
// above, on every desktop, off the taskbar, pager and switcher, with the focus. Waits for the
// window when it is not mapped yet, then tells Ostrel it is done.
(function () {
    const pid = @OSTREL_PID@;
    const caption = @OSTREL_CAPTION@;
    const width = @OSTREL_WIDTH@;
    const gap = 6, margin = 8;
    const kwin6 = typeof workspace.windowList === "function";

    function ours(w) {
        // Ostrel's windows share the pid and the caption; the panel is the one of its width.
        return w && w.pid === pid && w.caption === caption && Math.abs(w.frameGeometry.width - width) <= 2;
    }
    function place(w) {
        const cursor = workspace.cursorPos;
        const area = workspace.clientArea(typeof KWin !== "undefined" && KWin.PlacementArea !== undefined ? KWin.PlacementArea : 0, w);
        const g = w.frameGeometry;
        // As under a tray icon: below the pointer in the upper half, above it in the lower.
        let y = cursor.y > area.y + area.height / 2 ? cursor.y - gap - g.height : cursor.y + 1 + gap;
        let x = Math.min(Math.max(cursor.x, area.x + margin), area.x + area.width - g.width - margin);
        y = Math.max(area.y, Math.min(y, area.y + area.height - g.height));
        w.frameGeometry = { x: x, y: y, width: g.width, height: g.height };
        w.keepAbove = true;
        w.onAllDesktops = true;
        w.skipTaskbar = true;
        w.skipPager = true;
        w.skipSwitcher = true;
        if (kwin6)
            workspace.activeWindow = w;
        else
            workspace.activeClient = w;
    }
    function done() {
        callDBus("@OSTREL_SERVICE@", "@OSTREL_PATH@", "@OSTREL_INTERFACE@", "commandDone", "@OSTREL_PLUGIN@");
    }

    const all = kwin6 ? workspace.windowList() : workspace.clientList();
    for (let i = 0; i < all.length; ++i) {
        if (ours(all[i])) {
            place(all[i]);
            done();
            return;
        }
    }
    let waiting = true;
    (kwin6 ? workspace.windowAdded : workspace.clientAdded).connect(function (w) {
        if (!waiting || !ours(w))
            return;
        waiting = false;
        place(w);
        done();
    });
})();
