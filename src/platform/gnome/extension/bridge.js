// Ostrel's GNOME Shell extension, written once. build.sh wraps it as an ES module (GNOME Shell
// 45 and later) and as a legacy-import module (GNOME Shell 43 and 44): only the first line and
// the way the dependencies arrive differ. Nothing between the markers may use `import` or
// `imports`.
//
// D-Bus: owns org.tavrin.Ostrel.Shell, object /org/tavrin/Ostrel/Shell, interface
// org.tavrin.Ostrel.Shell1. Windows are named by Meta.Window.get_id(), stable for the session.
// The user's windows and keys are Ostrel's business only: calls are answered only from the
// connection that owns org.tavrin.Ostrel, signals go to that connection only, and while no
// Ostrel runs the extension watches no window and holds no key.
// While Ostrel runs and no tray host is on the bus (GNOME has none of its own), Ostrel's icon
// sits in the top bar; a click on it asks Ostrel for its panel (StatusActivated).
/* BRIDGE-BEGIN */
function createBridge({Gio, GLib, Meta, Shell, Main, global, PanelMenu = null, St = null, iconFile = null}) {
    const NAME = 'org.tavrin.Ostrel.Shell';
    const PATH = '/org/tavrin/Ostrel/Shell';
    const IFACE = 'org.tavrin.Ostrel.Shell1';
    const OSTREL = 'org.tavrin.Ostrel';
    // A StatusNotifier host shows Ostrel's own tray icon: a second icon would be one too many.
    const TRAY_WATCHER = 'org.kde.StatusNotifierWatcher';
    const XML = `<node><interface name="${IFACE}">
  <method name="ListWindows"><arg type="s" direction="out" name="json"/></method>
  <method name="Activate"><arg type="t" direction="in" name="id"/></method>
  <method name="Minimize"><arg type="t" direction="in" name="id"/></method>
  <method name="Unminimize"><arg type="t" direction="in" name="id"/></method>
  <method name="Close"><arg type="t" direction="in" name="id"/></method>
  <method name="GrabAccelerator"><arg type="s" direction="in" name="accelerator"/><arg type="u" direction="out" name="action"/></method>
  <method name="UngrabAccelerator"><arg type="u" direction="in" name="action"/><arg type="b" direction="out" name="ok"/></method>
  <method name="PlaceOwnWindow"><arg type="u" direction="in" name="pid"/><arg type="s" direction="in" name="title"/><arg type="u" direction="in" name="width"/></method>
  <method name="ListOutputs"><arg type="s" direction="out" name="json"/></method>
  <method name="Place"><arg type="t" direction="in" name="id"/><arg type="s" direction="in" name="json"/></method>
  <signal name="WindowEvent"><arg type="s" name="kind"/><arg type="s" name="json"/></signal>
  <signal name="OutputsChanged"><arg type="s" name="json"/></signal>
  <signal name="AcceleratorActivated"><arg type="u" name="action"/><arg type="u" name="timestamp"/></signal>
  <signal name="StatusActivated"><arg type="u" name="timestamp"/></signal>
  <property name="Version" type="u" access="read"/>
</interface></node>`;

    const tracker = Shell.WindowTracker.get_default();
    const wanted = w => !!w && !w.is_override_redirect() &&
        [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG].includes(w.get_window_type());

    function info(w, withPlace = true) {
        const app = tracker.get_window_app(w);
        const parent = w.get_transient_for();
        return {
            id: w.get_id(),
            // "org.gnome.Calculator.desktop"; "window:N" when the shell matched no entry
            app: app ? app.get_id() : '',
            // The Wayland app id, or X11's WM_CLASS
            wmClass: w.get_wm_class() || '',
            gtkAppId: w.get_gtk_application_id() || '',
            sandboxedAppId: w.get_sandboxed_app_id() || '',
            pid: w.get_pid(),
            minimized: w.minimized,
            title: w.get_title() || '',
            parent: parent ? parent.get_id() : 0,
            x11: w.get_client_type() === Meta.WindowClientType.X11,
            skipTaskbar: w.is_skip_taskbar(),
            type: w.get_window_type() === Meta.WindowType.NORMAL ? 'normal' : 'dialog',
            focused: global.display.get_focus_window() === w,
            place: withPlace ? safePlaceOf(w) : null,
        };
    }
    // Where a window is: its frame and its monitor's work area (global), the monitor's
    // connector, its workspace, its state.
    function rect(r) {
        return r ? {x: r.x, y: r.y, width: r.width, height: r.height} : null;
    }
    function safePlaceOf(w) {
        try {
            return placeOf(w);
        } catch (e) {
            // A window the shell is still setting up: its place comes with its next change.
            log(`Ostrel: no place for window ${w.get_id()}: ${e}`);
            return null;
        }
    }
    function placeOf(w) {
        if (typeof w.get_frame_rect !== 'function' || !w.get_workspace || w.get_monitor() < 0)
            return null;
        const workspace = w.get_workspace ? w.get_workspace() : null;
        const monitor = w.get_monitor();
        return {
            frame: rect(w.get_frame_rect()),
            area: rect(w.get_work_area_current_monitor()),
            output: connectors[monitor] || '',
            // On every workspace: no workspace of its own to go back to.
            desktop: workspace && !w.is_on_all_workspaces() ? String(workspace.index()) : '',
            maximized: maximizeFlags(w) === Meta.MaximizeFlags.BOTH,
            fullscreen: !!w.is_fullscreen(),
        };
    }
    // The monitors' connectors by index: mutter tells them over its own D-Bus API only.
    let connectors = [];
    function monitorManager() {
        if (global.backend && global.backend.get_monitor_manager)
            return global.backend.get_monitor_manager();
        return Meta.MonitorManager && Meta.MonitorManager.get ? Meta.MonitorManager.get() : null;
    }
    function outputs() {
        const out = [];
        const workspace = global.workspace_manager ? global.workspace_manager.get_active_workspace() : null;
        for (let i = 0; workspace && i < global.display.get_n_monitors(); ++i)
            out.push({name: connectors[i] || '', area: rect(workspace.get_work_area_for_monitor(i))});
        return out;
    }
    function tellOutputs() {
        emit('OutputsChanged', '(s)', [JSON.stringify(outputs())]);
    }
    function readConnectors() {
        // Asked asynchronously: the answer comes from this very process.
        Gio.DBus.session.call('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
            'org.gnome.Mutter.DisplayConfig', 'GetCurrentState', null, null, Gio.DBusCallFlags.NONE, 3000, null,
            (connection, result) => {
                try {
                    const [, monitors] = connection.call_finish(result).deepUnpack();
                    const manager = monitorManager();
                    const byIndex = [];
                    for (const monitor of monitors) {
                        const connector = monitor[0][0];
                        const index = manager ? manager.get_monitor_for_connector(connector) : -1;
                        if (index >= 0)
                            byIndex[index] = connector;
                    }
                    connectors = byIndex;
                } catch (e) {
                    connectors = [];
                }
                if (ostrel)
                    tellOutputs();
            });
    }
    // Mutter 49 renamed the maximize calls: get_maximized, maximize and unmaximize with flags
    // became get_maximize_flags, set_maximize_flags and set_unmaximize_flags.
    function maximizeFlags(w) {
        return typeof w.get_maximize_flags === 'function' ? w.get_maximize_flags() : w.get_maximized();
    }
    function setMaximized(w, on) {
        const both = Meta.MaximizeFlags.BOTH;
        const newer = on ? 'set_maximize_flags' : 'set_unmaximize_flags';
        if (typeof w[newer] === 'function')
            w[newer](both);
        else if (on)
            w.maximize(both);
        else
            w.unmaximize(both);
    }
    function placeWindow(w, p) {
        if (p.desktop !== '' && global.workspace_manager) {
            const index = Number(p.desktop);
            if (Number.isInteger(index) && index >= 0 && index < global.workspace_manager.get_n_workspaces())
                w.change_workspace_by_index(index, false);
        }
        const monitor = connectors.indexOf(p.output);
        if (monitor >= 0 && monitor !== w.get_monitor())
            w.move_to_monitor(monitor);
        // The frame is the one to restore to: set with the window in its normal state.
        if (w.is_fullscreen() && !p.fullscreen)
            w.unmake_fullscreen();
        if (maximizeFlags(w))
            setMaximized(w, false);
        w.move_resize_frame(true, p.x, p.y, p.width, p.height);
        if (p.maximized)
            setMaximized(w, true);
        if (p.fullscreen)
            w.make_fullscreen();
    }
    function frame(w) {
        const r = w.get_frame_rect();
        return {x: r.x, y: r.y, width: r.width, height: r.height};
    }
    function byId(id) {
        return global.display.list_all_windows().find(w => w.get_id() === id) || null;
    }

    let dbus = null, ownerId = 0, watchId = 0;
    let ostrel = null; // the unique name of Ostrel's connection while it runs
    const windowSignals = new Map(); // Meta.Window -> [signal ids]
    const grabbing = new Set(); // windows being moved or resized by hand: told once it ends
    // Windows not shown yet: mutter places a window when it first shows, over any place given
    // before. Window -> the 'shown' handler that places it then.
    const unshown = new Map();
    const pendingPlaces = new Map(); // Window -> the place to give it once shown
    const placeReports = new Map(); // Meta.Window -> idle source: one report for a burst of changes
    const displaySignals = [];
    let monitorsSignal = 0;
    const grabs = new Set();
    // Ostrel's panel waiting to be placed: a Wayland client cannot place its own windows.
    let placing = null; // {pid, title, width, until, waiting: Map(window -> 'shown' handler)}

    function emit(name, signature, values) {
        if (!ostrel)
            return;
        try {
            Gio.DBus.session.emit_signal(ostrel, PATH, IFACE, name, new GLib.Variant(signature, values));
        } catch (e) {
            // Ostrel left between its name vanishing and our hearing of it.
        }
    }
    function tell(kind, w) {
        // A window being unmanaged has no monitor or workspace left to ask about.
        emit('WindowEvent', '(ss)', [kind, JSON.stringify(info(w, kind !== 'removed'))]);
    }
    function watch(w) {
        if (!wanted(w) || windowSignals.has(w))
            return;
        const changed = () => tell('changed', w);
        const moved = () => {
            if (grabbing.has(w) || placeReports.has(w))
                return;
            placeReports.set(w, GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
                placeReports.delete(w);
                tell('changed', w);
                return GLib.SOURCE_REMOVE;
            }));
        };
        windowSignals.set(w, [
            w.connect('position-changed', moved),
            w.connect('size-changed', moved),
            w.connect('workspace-changed', moved),
            w.connect('notify::fullscreen', moved),
            w.connect('notify::maximized-horizontally', moved),
            w.connect('notify::maximized-vertically', moved),
            w.connect('notify::minimized', changed),
            w.connect('notify::title', changed),
            // The shell may match the app only once the app id / WM_CLASS arrives.
            w.connect('notify::wm-class', changed),
            w.connect('notify::gtk-application-id', changed),
            w.connect('unmanaged', () => {
                if (placing)
                    placing.waiting.delete(w);
                tell('removed', w);
                unwatch(w);
            }),
        ]);
    }
    function unwatch(w) {
        if (unshown.has(w))
            w.disconnect(unshown.get(w));
        unshown.delete(w);
        pendingPlaces.delete(w);
        for (const id of windowSignals.get(w) || [])
            w.disconnect(id);
        windowSignals.delete(w);
        if (placeReports.has(w))
            GLib.source_remove(placeReports.get(w));
        placeReports.delete(w);
        grabbing.delete(w);
    }

    // Under the pointer, as under a tray icon: below it in the upper half of the screen, above
    // it in the lower; inside the work area; above other windows, on every workspace, focused.
    function place(w) {
        const gap = 6, margin = 8;
        const [px, py] = global.get_pointer();
        const monitor = global.display.get_current_monitor();
        const area = global.workspace_manager.get_active_workspace().get_work_area_for_monitor(monitor);
        const r = w.get_frame_rect();
        let y = py > area.y + area.height / 2 ? py - gap - r.height : py + 1 + gap;
        const x = Math.min(Math.max(px, area.x + margin), area.x + area.width - r.width - margin);
        y = Math.max(area.y, Math.min(y, area.y + area.height - r.height));
        w.move_frame(true, x, y);
        w.make_above();
        w.stick();
        Main.activateWindow(w, global.get_current_time());
        emit('WindowEvent', '(ss)', ['placed', JSON.stringify({...info(w), frame: frame(w), pointer: [px, py],
            area: {x: area.x, y: area.y, width: area.width, height: area.height},
            above: w.is_above(), allWorkspaces: w.is_on_all_workspaces()})]);
    }
    function stopPlacing() {
        if (placing) {
            for (const [w, id] of placing.waiting)
                w.disconnect(id);
        }
        placing = null;
    }
    // Ostrel's windows share its pid and title; the panel is the one of its width. A window
    // not drawn yet has no title and no size: it is tried again once shown.
    function isPlaced(w) {
        if (!placing || GLib.get_monotonic_time() > placing.until) {
            stopPlacing();
            return false;
        }
        if (!wanted(w) || w.get_pid() !== placing.pid)
            return false;
        if (w.get_title() !== placing.title || Math.abs(w.get_frame_rect().width - placing.width) > 2) {
            if (!placing.waiting.has(w))
                placing.waiting.set(w, w.connect('shown', () => isPlaced(w)));
            return false;
        }
        stopPlacing();
        place(w);
        return true;
    }

    function follow() {
        global.display.list_all_windows().forEach(watch);
        displaySignals.push(global.display.connect('window-created', (d, w) => {
            watch(w);
            if (wanted(w) && !unshown.has(w)) {
                unshown.set(w, w.connect('shown', () => {
                    w.disconnect(unshown.get(w));
                    unshown.delete(w);
                    const p = pendingPlaces.get(w);
                    pendingPlaces.delete(w);
                    if (p)
                        placeWindow(w, p);
                }));
            }
            if (wanted(w))
                tell('added', w);
            if (placing)
                isPlaced(w);
        }));
        displaySignals.push(global.display.connect('notify::focus-window', () => {
            const w = global.display.get_focus_window();
            if (wanted(w))
                tell('activated', w);
        }));
        displaySignals.push(global.display.connect('accelerator-activated', (d, action, device, timestamp) => {
            if (grabs.has(action))
                emit('AcceleratorActivated', '(uu)', [action, timestamp]);
        }));
        displaySignals.push(global.display.connect('grab-op-begin', (d, w) => {
            if (windowSignals.has(w))
                grabbing.add(w);
        }));
        displaySignals.push(global.display.connect('grab-op-end', (d, w) => {
            if (grabbing.delete(w) && windowSignals.has(w))
                tell('changed', w);
        }));
        displaySignals.push(global.display.connect('workareas-changed', tellOutputs));
        if (Main.layoutManager)
            monitorsSignal = Main.layoutManager.connect('monitors-changed', readConnectors);
        readConnectors();
    }
    function unfollow() {
        for (const s of displaySignals)
            global.display.disconnect(s);
        displaySignals.length = 0;
        if (monitorsSignal)
            Main.layoutManager.disconnect(monitorsSignal);
        monitorsSignal = 0;
        for (const w of [...windowSignals.keys()])
            unwatch(w);
        // Keys held for an Ostrel that is gone would be dead to the user and to every other app.
        for (const action of grabs)
            global.display.ungrab_accelerator(action);
        grabs.clear();
        stopPlacing();
    }
    let statusButton = null, trayWatchId = 0, trayHost = false;
    function activateStatus(timestamp) {
        emit('StatusActivated', '(u)', [timestamp >>> 0]);
    }
    function syncStatusButton() {
        const wanted = !!ostrel && !trayHost && !!PanelMenu && !!St;
        if (wanted && !statusButton) {
            // No menu of its own: Ostrel's panel is the menu.
            statusButton = new PanelMenu.Button(0.0, 'Ostrel', true);
            statusButton.accessible_name = 'Ostrel';
            const gicon = iconFile && iconFile.query_exists(null)
                ? new Gio.FileIcon({file: iconFile}) : new Gio.ThemedIcon({name: 'org.tavrin.Ostrel-symbolic'});
            statusButton.add_child(new St.Icon({gicon, style_class: 'system-status-icon'}));
            statusButton.connect('button-press-event', (actor, event) => {
                activateStatus(event.get_time());
                return true; // handled
            });
            statusButton.connect('key-press-event', (actor, event) => {
                // Return, keypad Enter, space: the top bar reached with Ctrl+Alt+Tab.
                if (![0xff0d, 0xff8d, 0x20].includes(event.get_key_symbol()))
                    return false;
                activateStatus(event.get_time());
                return true;
            });
            Main.panel.addToStatusArea('ostrel', statusButton);
        } else if (!wanted && statusButton) {
            statusButton.destroy();
            statusButton = null;
        }
    }
    function ostrelChanged(owner) {
        if (owner === ostrel)
            return;
        if (ostrel)
            unfollow();
        ostrel = owner;
        if (ostrel)
            follow();
        syncStatusButton();
    }

    const methods = {
        ListWindows() {
            return new GLib.Variant('(s)', [JSON.stringify(global.display.list_all_windows().filter(wanted).map(w => info(w)))]);
        },
        Activate(id) {
            const w = byId(id);
            // Main.activateWindow also switches workspace and unminimizes; the shell's own
            // timestamp makes it count as a user action, so focus-stealing prevention allows it.
            if (w)
                Main.activateWindow(w, global.get_current_time());
            return null;
        },
        Minimize(id) {
            const w = byId(id);
            if (w && w.can_minimize())
                w.minimize();
            return null;
        },
        Unminimize(id) {
            const w = byId(id);
            if (w)
                w.unminimize();
            return null;
        },
        Close(id) {
            const w = byId(id);
            if (w)
                w.delete(global.get_current_time());
            return null;
        },
        GrabAccelerator(accelerator) {
            // 0 when the accelerator cannot be parsed or another binding holds it.
            const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            if (action !== Meta.KeyBindingAction.NONE) {
                Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                    Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
                grabs.add(action);
            }
            return new GLib.Variant('(u)', [action]);
        },
        PlaceOwnWindow(pid, title, width) {
            stopPlacing();
            // Asked right after Ostrel shows the window: it may not be mapped yet.
            placing = {pid, title, width, until: GLib.get_monotonic_time() + 2000000, waiting: new Map()};
            global.display.list_all_windows().some(isPlaced);
            return null;
        },
        ListOutputs() {
            return new GLib.Variant('(s)', [JSON.stringify(outputs())]);
        },
        Place(id, json) {
            const w = byId(id);
            const p = JSON.parse(json);
            const whole = ['x', 'y', 'width', 'height'].every(k => Number.isInteger(p[k])) && p.width > 0 && p.height > 0;
            if (!w || !wanted(w) || !whole)
                return null;
            const place = {...p, desktop: String(p.desktop ?? ''), output: String(p.output ?? ''),
                           maximized: !!p.maximized, fullscreen: !!p.fullscreen};
            if (unshown.has(w))
                pendingPlaces.set(w, place);
            else
                placeWindow(w, place);
            return null;
        },
        UngrabAccelerator(action) {
            // Only what this extension grabbed for Ostrel: never another extension's keys.
            const ok = grabs.delete(action) && global.display.ungrab_accelerator(action);
            return new GLib.Variant('(b)', [ok]);
        },
    };
    // The exported object hands each call with its invocation to the *Async member: that is
    // where the caller is known.
    const impl = {get Version() { return 3; }};
    for (const [name, method] of Object.entries(methods)) {
        impl[`${name}Async`] = (params, invocation) => {
            if (!ostrel || invocation.get_sender() !== ostrel) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'Only Ostrel (org.tavrin.Ostrel) may use this interface');
                return;
            }
            try {
                invocation.return_value(method(...params));
            } catch (e) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', String(e));
            }
        };
    }

    return {
        enable() {
            trayWatchId = Gio.bus_watch_name_on_connection(Gio.DBus.session, TRAY_WATCHER, Gio.BusNameWatcherFlags.NONE,
                () => { trayHost = true; syncStatusButton(); }, () => { trayHost = false; syncStatusButton(); });
            // Who Ostrel is must be asked before our name is taken: a running Ostrel calls as
            // soon as it sees the name, and the bus answers our question first.
            watchId = Gio.bus_watch_name_on_connection(Gio.DBus.session, OSTREL, Gio.BusNameWatcherFlags.NONE,
                (c, name, owner) => ostrelChanged(owner), () => ostrelChanged(null));
            dbus = Gio.DBusExportedObject.wrapJSObject(XML, impl);
            dbus.export(Gio.DBus.session, PATH);
            ownerId = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME, Gio.BusNameOwnerFlags.NONE, null, null);
        },
        disable() {
            if (watchId)
                Gio.bus_unwatch_name(watchId);
            watchId = 0;
            if (trayWatchId)
                Gio.bus_unwatch_name(trayWatchId);
            trayWatchId = 0;
            ostrelChanged(null);
            if (ownerId)
                Gio.bus_unown_name(ownerId);
            ownerId = 0;
            if (dbus)
                dbus.unexport();
            dbus = null;
        },
    };
}
/* BRIDGE-END */
