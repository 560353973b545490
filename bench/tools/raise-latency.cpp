// raise-latency [--minimize] TARGET PRESSES GAP_MS KEYCODE MODKEYCODE
// raise-latency [--minimize] --self TARGET PRESSES GAP_MS
//
// Times the raise of a window that is already there: before each press another window (our
// own) is activated, and with --minimize TARGET is minimized too; then MODKEY+KEY is pressed
// through XTEST and the tool prints the milliseconds until the root's _NET_ACTIVE_WINDOW names
// TARGET. With --self the tool asks the window manager itself (_NET_ACTIVE_WINDOW as a pager
// would), which is the window manager's own share of any raise. MODKEYCODE 0 presses the key
// alone.
#include "BenchClock.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace {

constexpr uint32_t kIconicState = 3;
constexpr uint32_t kSourcePager = 2;

struct X
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeAtom = 0;
    xcb_atom_t changeStateAtom = 0;
    xcb_atom_t wmStateAtom = 0;

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    // The first 32-bit value of a property, 0 when unset.
    uint32_t value(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1), nullptr);
        uint32_t v = 0;
        if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&v, xcb_get_property_value(r), 4);
        free(r);
        return v;
    }

    uint32_t active() { return value(root, activeAtom, XCB_ATOM_WINDOW); }

    void toRoot(xcb_window_t w, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        e.data.data32[0] = d0;
        e.data.data32[1] = d1;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&e));
    }

    void activate(xcb_window_t w) { toRoot(w, activeAtom, kSourcePager, XCB_CURRENT_TIME); }

    // Polls until check() holds, at most 3 s.
    template<typename F>
    bool until(F check)
    {
        for (const double deadline = now() + 3000; now() < deadline; sleepMs(1))
            if (check())
                return true;
        return false;
    }

    void drain()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c))
            free(e);
    }

    // Waits for _NET_ACTIVE_WINDOW to name `target`; the time at which the change was seen.
    double waitActive(xcb_window_t target, double deadline)
    {
        const int fd = xcb_get_file_descriptor(c);
        while (now() < deadline) {
            xcb_generic_event_t *e = xcb_poll_for_event(c);
            if (!e) {
                if (xcb_connection_has_error(c))
                    return -1;
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, int(deadline - now()) + 1);
                continue;
            }
            const double seen = now();
            const bool change = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t *>(e)->atom == activeAtom;
            free(e);
            if (change && active() == target)
                return seen;
        }
        return -1;
    }
};

} // namespace

int main(int argc, char **argv)
{
    bool minimize = false, self = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        if (!std::strcmp(argv[a], "--minimize"))
            minimize = true;
        else if (!std::strcmp(argv[a], "--self"))
            self = true;
    }
    if (argc - a != (self ? 3 : 5)) {
        std::fprintf(stderr, "usage: raise-latency [--minimize] TARGET PRESSES GAP_MS KEYCODE MODKEYCODE\n"
                             "       raise-latency [--minimize] --self TARGET PRESSES GAP_MS\n");
        return 2;
    }
    const auto target = xcb_window_t(std::strtoul(argv[a], nullptr, 0));
    const int presses = std::atoi(argv[a + 1]);
    const double gap = std::atof(argv[a + 2]);
    const auto key = self ? xcb_keycode_t(0) : xcb_keycode_t(std::atoi(argv[a + 3]));
    const auto modKey = self ? xcb_keycode_t(0) : xcb_keycode_t(std::atoi(argv[a + 4]));

    X x;
    x.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x.c))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    x.root = screen->root;
    x.activeAtom = x.atom("_NET_ACTIVE_WINDOW");
    x.changeStateAtom = x.atom("WM_CHANGE_STATE");
    x.wmStateAtom = x.atom("WM_STATE");

    // The other window: ours, so that nothing else on the desktop has to take part.
    const xcb_window_t other = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, other, x.root, 0, 0, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &screen->white_pixel);
    const char title[] = "raise-latency other";
    const char wmClass[] = "raise-latency\0RaiseLatency";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    xcb_map_window(x.c, other);
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(x.c);
    if (!x.until([&] { return x.value(other, x.wmStateAtom, x.wmStateAtom) != 0; })) {
        std::fprintf(stderr, "raise-latency: the window manager did not manage our window\n");
        return 1;
    }

    int missed = 0;
    for (int i = 0; i < presses; ++i) {
        if (minimize) {
            x.toRoot(target, x.changeStateAtom, kIconicState);
            xcb_flush(x.c);
            if (!x.until([&] { return x.value(target, x.wmStateAtom, x.wmStateAtom) == kIconicState; })) {
                std::fprintf(stderr, "raise-latency: the target did not minimize\n");
                return 1;
            }
        }
        x.activate(other);
        xcb_flush(x.c);
        if (!x.until([&] { return x.active() == other; })) {
            std::fprintf(stderr, "raise-latency: our window did not become active\n");
            return 1;
        }
        sleepMs(gap); // the program under test sees the new state before the press
        x.drain();

        double sent;
        if (self) {
            sent = now();
            x.activate(target);
            xcb_flush(x.c);
        } else {
            if (modKey) {
                xcb_test_fake_input(x.c, XCB_KEY_PRESS, modKey, XCB_CURRENT_TIME, x.root, 0, 0, 0);
                free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); // the press is in
            }
            xcb_test_fake_input(x.c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, x.root, 0, 0, 0);
            sent = now();
            xcb_flush(x.c);
            xcb_test_fake_input(x.c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, x.root, 0, 0, 0);
            if (modKey)
                xcb_test_fake_input(x.c, XCB_KEY_RELEASE, modKey, XCB_CURRENT_TIME, x.root, 0, 0, 0);
            xcb_flush(x.c);
        }
        const double seen = x.waitActive(target, sent + 3000);
        if (seen < 0) {
            std::fprintf(stderr, "raise-latency: press %d did not raise the target within 3 s\n", i + 1);
            if (++missed == 3)
                return 1;
            continue;
        }
        std::printf("%.3f\n", seen - sent);
        std::fflush(stdout);
    }
    return 0;
}
