// A test client that refuses to quit when its windows are closed: a close request only
// withdraws the window, as apps that "close to the tray" do, or with --ignore-close does
// nothing at all. SIGTERM ends it, after it has written "SIGTERM" to the --on-term file.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Points into argv, which lasts as long as the process, so the signal handler can read it without
// allocating.
const char *gMarker = nullptr;

// Runs in signal context, so it keeps to async-signal-safe calls: open, write, close and _exit,
// with no stdio. _exit also skips destructors and atexit handlers, and the status is 0 even if the
// file can't be written.
void onTerm(int)
{
    if (gMarker) {
        const int fd = ::open(gMarker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::write(fd, "SIGTERM\n", 8);
            ::close(fd);
        }
    }
    ::_exit(0);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}
} // namespace

int main(int argc, char **argv)
{
    int count = 1;
    std::string wmClass = "stubborn";
    bool ignoreClose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--windows" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (arg == "--on-term" && i + 1 < argc)
            gMarker = argv[++i];
        else if (arg == "--ignore-close")
            ignoreClose = true;
        else if (arg == "--class" && i + 1 < argc)
            wmClass = argv[++i];
    }
    // Installed after the arguments are parsed, so the handler finds gMarker already set.
    std::signal(SIGTERM, onTerm);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");

    // WM_CLASS holds two NUL-terminated strings, instance then class. The default becomes
    // "stubborn", NUL, "Stubborn", NUL: 18 bytes, as size() counts both NULs.
    std::string classValue = wmClass + '\0';
    std::string cls = wmClass;
    cls[0] = char(std::toupper(cls[0]));
    classValue += cls + '\0';

    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        // Each window asks to sit 20 pixels further right and down than the last: 10, 30, 50 and
        // so on.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10 + 20 * i, 10 + 20 * i, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(classValue.size()), classValue.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.data());
        // Without WM_DELETE_WINDOW listed here, a window manager has no polite way to close the
        // window and may cut the whole X connection instead of sending the message the loop waits
        // for.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        xcb_map_window(c, w);
        windows.push_back(w);
    }
    xcb_flush(c);

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // Masks off the top bit, which marks events made with SendEvent, as a window manager's
        // close request is.
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (m->type == protocols && m->data.data32[0] == deleteWindow && !ignoreClose) {
                // Withdraw (ICCCM 4.1.4): unmap, and tell the window manager.
                xcb_unmap_window(c, m->window);
                // A window that is already unmapped, such as an iconified one, yields no real
                // UnmapNotify, so this synthetic one tells the window manager of the withdrawal.
                // It goes to the root window, where the window manager listens with the
                // substructure masks.
                xcb_unmap_notify_event_t un{};
                un.response_type = XCB_UNMAP_NOTIFY;
                un.event = screen->root;
                un.window = m->window;
                xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char *>(&un));
                xcb_flush(c);
            }
        }
        std::free(event);
    }
    return 0;
}
