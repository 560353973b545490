// Ostrel's GNOME Shell extension in its GNOME 45+ form (an ES module), under gjs without a
// shell: fake Meta, Shell, Main and global, the real Gio on a private session bus. Ostrel is
// played by a second connection that owns org.tavrin.Ostrel, an intruder by a third.
//   dbus-run-session -- gjs -m gnome_extension.js BUILD/gnome-extension/esm/ostrel@tavrin.org/bridge.js
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const NAME = 'org.tavrin.Ostrel.Shell', PATH = '/org/tavrin/Ostrel/Shell', IFACE = 'org.tavrin.Ostrel.Shell1';

// --- fakes -------------------------------------------------------------------------------
function signals(target) {
    let next = 1;
    target._handlers = new Map();
    target.connect = (name, f) => { target._handlers.set(next, [name, f]); return next++; };
    target.disconnect = id => target._handlers.delete(id);
    target._emit = (name, ...args) => [...target._handlers.values()].filter(([n]) => n === name).forEach(([, f]) => f(target, ...args));
    target._count = () => target._handlers.size;
    return target;
}
const Meta = {
    WindowType: {NORMAL: 0, DIALOG: 3, MODAL_DIALOG: 4, DROPDOWN_MENU: 8},
    WindowClientType: {WAYLAND: 0, X11: 1},
    KeyBindingFlags: {NONE: 0}, KeyBindingAction: {NONE: 0}, MaximizeFlags: {HORIZONTAL: 1, VERTICAL: 2, BOTH: 3},
    external_binding_name_for_action: a => `external-grab-${a}`,
};
const windows = [];
// Two monitors side by side, each with a top bar of 32 pixels; two workspaces.
const MONITORS = [{x: 0, y: 0, width: 1600, height: 1000}, {x: 1600, y: 0, width: 1280, height: 1024}];
const workArea = i => ({x: MONITORS[i].x, y: MONITORS[i].y + 32, width: MONITORS[i].width, height: MONITORS[i].height - 32});
const fakeWorkspace = index => ({index: () => index, get_work_area_for_monitor: workArea});
const workspaces = [fakeWorkspace(0), fakeWorkspace(1)];
function fakeWindow(id, appId, {minimized = false, type = Meta.WindowType.NORMAL, parent = null} = {}) {
    const w = signals({
        minimized, closed: false, activated: 0,
        get_id: () => id, get_pid: () => 4000 + id, get_wm_class: () => appId, get_title: () => `${appId} window`,
        get_gtk_application_id: () => null, get_sandboxed_app_id: () => null, is_override_redirect: () => false,
        get_window_type: () => type, get_client_type: () => Meta.WindowClientType.WAYLAND, is_skip_taskbar: () => false,
        get_transient_for: () => parent, can_minimize: () => true,
        frame: {x: 100, y: 132, width: 640, height: 480}, monitor: 0, workspace: workspaces[0], maximized: 0, fullscreen: false,
        get_frame_rect() { return {...this.frame}; }, get_monitor() { return this.monitor; },
        get_work_area_current_monitor() { return workArea(this.monitor); }, get_workspace() { return this.workspace; },
        is_on_all_workspaces: () => false, get_maximized() { return this.maximized; }, is_fullscreen() { return this.fullscreen; },
        calls: [],
        change_workspace_by_index(i) { this.calls.push(`workspace ${i}`); this.workspace = workspaces[i]; },
        move_to_monitor(i) { this.calls.push(`monitor ${i}`); this.monitor = i; },
        unmaximize() { this.calls.push('unmaximize'); this.maximized = 0; },
        maximize(flags) { this.calls.push('maximize'); this.maximized = flags; },
        make_fullscreen() { this.calls.push('fullscreen'); this.fullscreen = true; },
        unmake_fullscreen() { this.calls.push('unfullscreen'); this.fullscreen = false; },
        move_resize_frame(user, x, y, width, height) {
            this.calls.push(`frame ${x},${y} ${width}x${height}`);
            this.frame = {x, y, width, height};
            this._emit('position-changed');
            this._emit('size-changed');
        },
        minimize() { this.minimized = true; this._emit('notify::minimized'); },
        unminimize() { this.minimized = false; this._emit('notify::minimized'); },
        delete() { this.closed = true; windows.splice(windows.indexOf(this), 1); this._emit('unmanaged'); },
    });
    windows.push(w);
    return w;
}
const editor = fakeWindow(1, 'org.example.Editor');
fakeWindow(2, 'org.example.Viewer', {minimized: true});
fakeWindow(3, 'org.example.Editor', {type: Meta.WindowType.DIALOG, parent: editor});
fakeWindow(4, 'menu', {type: Meta.WindowType.DROPDOWN_MENU});
const grabbed = new Set();
const global = {
    display: signals({
        list_all_windows: () => windows, get_focus_window: () => windows[0],
        // GNOME holds Super+1 for its dash; the extension is told 0.
        grab_accelerator: a => { if (a === '<Super>1' || a === 'nonsense<') return 0; const n = 200 + grabbed.size; grabbed.add(n); return n; },
        ungrab_accelerator: a => grabbed.delete(a),
        get_n_monitors: () => MONITORS.length,
    }),
    workspace_manager: {get_active_workspace: () => workspaces[0], get_n_workspaces: () => workspaces.length},
    get_current_time: () => 0,
};
const activated = [];
const Shell = {
    WindowTracker: {get_default: () => ({get_window_app: w => ({get_id: () => `${w.get_wm_class()}.desktop`})})},
    ActionMode: {NORMAL: 1, OVERVIEW: 2},
};
// The top bar: a status area that forgets a button once it is destroyed, as the shell's does.
const statusArea = {};
const Main = {
    activateWindow: w => activated.push(w.get_id()), wm: {allowKeybinding: () => {}},
    panel: {addToStatusArea(role, button) {
        if (statusArea[role])
            throw new Error(`an extension has already added a button as ${role}`);
        statusArea[role] = button;
        button.connect('destroy', () => delete statusArea[role]);
        return button;
    }},
};
class FakeButton {
    constructor(alignment, name, dontCreateMenu) {
        signals(this);
        Object.assign(this, {name, dontCreateMenu, children: [], destroyed: false});
    }
    add_child(child) { this.children.push(child); }
    destroy() { this.destroyed = true; this._emit('destroy'); }
}
const PanelMenu = {Button: FakeButton};
const St = {Icon: class { constructor(props) { Object.assign(this, props); } }};
const press = time => ({get_time: () => time});
const key = (symbol, time) => ({get_key_symbol: () => symbol, get_time: () => time});

// --- the bus ------------------------------------------------------------------------------
const address = GLib.getenv('DBUS_SESSION_BUS_ADDRESS');
const connect = () => Gio.DBusConnection.new_for_address_sync(address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, null, null);
const ostrel = connect(), intruder = connect(), trayHost = connect();
Gio._promisify(Gio.DBusConnection.prototype, 'call');
const call = (conn, method, args, type) => conn.call(NAME, PATH, IFACE, method, args,
    type ? new GLib.VariantType(type) : null, Gio.DBusCallFlags.NONE, 2000, null);
const heard = {ostrel: [], intruder: []};
for (const [who, conn] of [['ostrel', ostrel], ['intruder', intruder]]) {
    conn.signal_subscribe(null, IFACE, null, PATH, null, Gio.DBusSignalFlags.NONE,
        (c, sender, path, iface, signal, params) => heard[who].push([signal, ...params.deepUnpack()]));
}
const until = async (what, f) => {
    for (let i = 0; i < 200 && !f(); ++i)
        await new Promise(r => GLib.timeout_add(GLib.PRIORITY_DEFAULT, 10, () => { r(); return GLib.SOURCE_REMOVE; }));
    check(what, f());
};
const own = conn => new Promise(resolve => Gio.bus_own_name_on_connection(conn, 'org.tavrin.Ostrel',
    Gio.BusNameOwnerFlags.NONE, () => resolve(), null));

let failures = 0, passes = 0;
function check(what, ok) {
    if (ok) {
        passes++;
    } else {
        failures++;
        print(`FAIL: ${what}`);
    }
}
async function refused(conn, method, args, type) {
    try {
        await call(conn, method, args, type);
        return false;
    } catch (e) {
        return e.message.includes('AccessDenied');
    }
}

async function run() {
    // Imported here, not at the top: a module that awaits at its top runs no main loop.
    const {createBridge} = await import(`file://${ARGV[0]}`);
    const iconFile = Gio.File.new_for_path(GLib.build_filenamev([GLib.path_get_dirname(ARGV[0]), 'ostrel-symbolic.svg']));
    const bridge = createBridge({Gio, GLib, Meta, Shell, Main, global, PanelMenu, St, iconFile});
    bridge.enable();
    const session = Gio.DBus.session;
    await until('the extension owns its name', () => {
        const r = session.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'NameHasOwner', new GLib.Variant('(s)', [NAME]), null, 0, 1000, null);
        return r.deepUnpack()[0];
    });

    // Without Ostrel on the bus: nothing watched, nobody answered.
    check('no Ostrel: no window or display signal is connected', global.display._count() === 0 && editor._count() === 0);
    check('no Ostrel: ListWindows is refused', await refused(intruder, 'ListWindows', null, '(s)'));
    check('no Ostrel: no icon in the top bar', !statusArea.ostrel);

    await own(ostrel);
    await until('Ostrel arrives: the display is watched', () => global.display._count() === 6);
    check('every wanted window is watched, the menu is not', editor._count() === 11 && windows[3]._count() === 0);

    // Ostrel's icon in the top bar: the extension's own picture, no menu; a click or Enter
    // asks Ostrel, and Ostrel alone, for its panel.
    const button = statusArea.ostrel;
    check('Ostrel runs: its icon is in the top bar', button instanceof FakeButton && button.dontCreateMenu === true);
    check('the icon is the picture shipped with the extension', iconFile.query_exists(null) &&
        button?.children[0]?.gicon instanceof Gio.FileIcon && button.children[0].gicon.get_file().equal(iconFile));
    check('the button is named for screen readers', button?.accessible_name === 'Ostrel');
    button?._emit('button-press-event', press(4321));
    await until('a click asks Ostrel for its panel', () => heard.ostrel.some(([s, t]) => s === 'StatusActivated' && t === 4321));
    button?._emit('key-press-event', key(0x61, 4400)); // "a" does nothing
    button?._emit('key-press-event', key(0xff0d, 4500));
    await until('Enter on the icon asks too', () => heard.ostrel.some(([s, t]) => s === 'StatusActivated' && t === 4500));
    check('a letter does not', !heard.ostrel.some(([s, t]) => s === 'StatusActivated' && t === 4400));
    // A tray host shows Ostrel's own icon: one icon, not two.
    const trayOwner = Gio.bus_own_name_on_connection(trayHost, 'org.kde.StatusNotifierWatcher', Gio.BusNameOwnerFlags.NONE, null, null);
    await until('a tray host arrives: the top-bar icon goes', () => !statusArea.ostrel && button?.destroyed);
    Gio.bus_unown_name(trayOwner);
    await until('the tray host leaves: the icon is back', () => statusArea.ostrel instanceof FakeButton && statusArea.ostrel !== button);

    const list = JSON.parse((await call(ostrel, 'ListWindows', null, '(s)')).deepUnpack()[0]);
    check('ListWindows lists the normal windows and the dialog, not the menu', list.length === 3);
    const viewer = list.find(w => w.id === 2), dialog = list.find(w => w.id === 3);
    check('a window tells its app, pid and minimized state',
        viewer?.app === 'org.example.Viewer.desktop' && viewer.pid === 4002 && viewer.minimized === true && viewer.wmClass === 'org.example.Viewer');
    check('a dialog names its parent', dialog?.parent === 1 && dialog.type === 'dialog' && list[0].parent === 0);
    // No mutter on this bus: connectors are unknown, and said so as "".
    check('a window tells where it is', JSON.stringify(list[0].place) === JSON.stringify({
        frame: {x: 100, y: 132, width: 640, height: 480}, area: {x: 0, y: 32, width: 1600, height: 968},
        output: '', desktop: '0', maximized: false, fullscreen: false}));
    const outputs = JSON.parse((await call(ostrel, 'ListOutputs', null, '(s)')).deepUnpack()[0]);
    check('ListOutputs tells each monitor\'s work area', outputs.length === 2 && outputs[1].area.x === 1600 && outputs[1].area.height === 992);

    // Place: to its workspace, the frame set in the normal state, then maximized as saved;
    // one burst of changes is one report.
    editor.maximized = Meta.MaximizeFlags.BOTH;
    const reportsBefore = heard.ostrel.filter(([s, kind, json]) => kind === 'changed' && JSON.parse(json).id === 1).length;
    await call(ostrel, 'Place', new GLib.Variant('(ts)', [1, JSON.stringify(
        {x: 1700, y: 100, width: 500, height: 400, maximized: true, fullscreen: false, desktop: '1', output: 'HDMI-A-1'})]), null);
    check('Place moves the window as saved', editor.calls.join('; ') === 'workspace 1; unmaximize; frame 1700,100 500x400; maximize');
    await until('the new place reaches Ostrel once', () => heard.ostrel.filter(([s, kind, json]) =>
        kind === 'changed' && JSON.parse(json).id === 1).length === reportsBefore + 1);
    editor.calls = [];
    await call(ostrel, 'Place', new GLib.Variant('(ts)', [1, JSON.stringify({x: 1.5, y: 0, width: 10, height: 10, desktop: '7'})]), null);
    await call(ostrel, 'Place', new GLib.Variant('(ts)', [99, JSON.stringify({x: 1, y: 0, width: 10, height: 10})]), null);
    check('a place that is no whole frame, or of no window, does nothing', editor.calls.length === 0);
    await call(ostrel, 'Place', new GLib.Variant('(ts)', [1, JSON.stringify({x: 5, y: 40, width: 10, height: 10, desktop: '7'})]), null);
    check('a workspace that is not there is left', editor.calls.join('; ') === 'unmaximize; frame 5,40 10x10');
    // Mutter 49 and later: the maximize calls take their flags under new names.
    const older = {get_maximized: editor.get_maximized, maximize: editor.maximize, unmaximize: editor.unmaximize};
    delete editor.get_maximized;
    delete editor.maximize;
    delete editor.unmaximize;
    Object.assign(editor, {
        get_maximize_flags() { return this.maximized; },
        set_maximize_flags(flags) { this.calls.push('maximize'); this.maximized = flags; },
        set_unmaximize_flags() { this.calls.push('unmaximize'); this.maximized = 0; },
    });
    editor.calls = [];
    editor.maximized = Meta.MaximizeFlags.BOTH;
    const listed = JSON.parse((await call(ostrel, 'ListWindows', null, '(s)')).deepUnpack()[0]).find(w => w.id === 1);
    check('a maximized window tells its place on mutter 49 and later', listed?.place?.maximized === true && listed.place.frame.width === 10);
    await call(ostrel, 'Place', new GLib.Variant('(ts)', [1, JSON.stringify(
        {x: 5, y: 40, width: 20, height: 10, maximized: true, desktop: '0'})]), null);
    check('Place works on mutter 49 and later', editor.calls.join('; ') === 'workspace 0; unmaximize; frame 5,40 20x10; maximize');
    delete editor.get_maximize_flags;
    delete editor.set_maximize_flags;
    delete editor.set_unmaximize_flags;
    Object.assign(editor, older);
    editor.maximized = 0;
    check('another client may not place windows', await refused(intruder, 'Place', new GLib.Variant('(ts)', [1, '{}']), null));

    check('another client may not list windows', await refused(intruder, 'ListWindows', null, '(s)'));
    check('another client may not close a window', await refused(intruder, 'Close', new GLib.Variant('(t)', [1]), null));
    check('another client may not grab keys', await refused(intruder, 'GrabAccelerator', new GLib.Variant('(s)', ['<Super><Control>1']), '(u)'));
    check('nothing was done for the intruder', !editor.closed && grabbed.size === 0);

    await call(ostrel, 'Unminimize', new GLib.Variant('(t)', [2]), null);
    check('Unminimize reaches the window', windows[1].minimized === false);
    await call(ostrel, 'Minimize', new GLib.Variant('(t)', [1]), null);
    check('Minimize reaches the window', editor.minimized === true);
    await call(ostrel, 'Activate', new GLib.Variant('(t)', [1]), null);
    check('Activate goes through the shell', activated.join() === '1');
    await call(ostrel, 'Activate', new GLib.Variant('(t)', [99]), null);
    check('an unknown id is ignored', activated.join() === '1');
    await until('changes reach Ostrel', () => heard.ostrel.some(([s, kind, json]) =>
        s === 'WindowEvent' && kind === 'changed' && JSON.parse(json).id === 1 && JSON.parse(json).minimized));

    const taken = (await call(ostrel, 'GrabAccelerator', new GLib.Variant('(s)', ['<Super>1']), '(u)')).deepUnpack()[0];
    check('GrabAccelerator answers 0 for a key GNOME holds', taken === 0);
    const action = (await call(ostrel, 'GrabAccelerator', new GLib.Variant('(s)', ['<Super><Control>1']), '(u)')).deepUnpack()[0];
    check('GrabAccelerator grants a free key', action === 200 && grabbed.has(200));
    global.display._emit('accelerator-activated', action, null, 77);
    global.display._emit('accelerator-activated', 999, null, 78); // another extension's key
    await until('a press of the key reaches Ostrel', () => heard.ostrel.some(([s, a, t]) => s === 'AcceleratorActivated' && a === action && t === 77));
    check('another grab\'s press is not reported', !heard.ostrel.some(([s, a]) => s === 'AcceleratorActivated' && a === 999));
    check('UngrabAccelerator of a key it never grabbed is refused',
        (await call(ostrel, 'UngrabAccelerator', new GLib.Variant('(u)', [999]), '(b)')).deepUnpack()[0] === false);

    await call(ostrel, 'Close', new GLib.Variant('(t)', [3]), null);
    await until('a closed window is reported removed', () => heard.ostrel.some(([s, kind, json]) => kind === 'removed' && JSON.parse(json).id === 3));
    check('the intruder heard nothing (no window event, no click)', heard.intruder.length === 0);

    // Ostrel leaves the bus: its keys are let go and the windows are no longer watched.
    await call(ostrel, 'GrabAccelerator', new GLib.Variant('(s)', ['<Super><Control>2']), '(u)');
    check('two keys held', grabbed.size === 2);
    ostrel.close_sync(null);
    await until('Ostrel gone: its keys are ungrabbed', () => grabbed.size === 0);
    check('Ostrel gone: nothing is watched', global.display._count() === 0 && editor._count() === 0);
    check('Ostrel gone: its icon left the top bar', !statusArea.ostrel);

    bridge.disable();
    print(`${passes} passed, ${failures} failed`);
}

const loop = new GLib.MainLoop(null, false);
let status = 1;
GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
    run().then(() => { status = failures ? 1 : 0; }, e => print(`ERROR ${e}\n${e.stack}`)).finally(() => loop.quit());
    return GLib.SOURCE_REMOVE;
});
loop.run();
System.exit(status);
