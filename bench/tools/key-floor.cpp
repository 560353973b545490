// key-floor KEYCODE MODMASK cmd …: the least a shortcut daemon can do. Grabs one key on the
// root window and forks and execs the command on each press; nothing else.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: key-floor KEYCODE MODMASK command [args]\n");
        return 2;
    }
    signal(SIGCHLD, SIG_IGN); // no zombies, no waiting
    const auto keycode = xcb_keycode_t(std::atoi(argv[1]));
    const auto mods = uint16_t(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (xcb_generic_error_t *e = xcb_request_check(c, xcb_grab_key_checked(c, 0, root, mods, keycode, XCB_GRAB_MODE_ASYNC,
                                                                             XCB_GRAB_MODE_ASYNC))) {
        std::fprintf(stderr, "key-floor: grab refused (error %d)\n", e->error_code);
        return 1;
    }
    std::fprintf(stderr, "key-floor: grabbed\n");
    while (xcb_generic_event_t *ev = xcb_wait_for_event(c)) {
        if ((ev->response_type & 0x7f) == XCB_KEY_PRESS && fork() == 0) {
            execvp(argv[3], argv + 3);
            _exit(127);
        }
        free(ev);
    }
    return 0;
}
