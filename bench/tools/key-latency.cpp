// key-latency KEYCODE MODKEYCODE STAMPFILE PRESSES GAP_MS: presses MODKEY+KEY through XTEST
// PRESSES times and prints, one line per press, the milliseconds from sending the press to
// the first instruction of the program it launched (the line `stamp` appends to STAMPFILE).
// MODKEYCODE 0 presses the key alone.
#include "BenchClock.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void fake(xcb_connection_t *c, xcb_window_t root, uint8_t type, xcb_keycode_t key)
{
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, root, 0, 0, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: key-latency KEYCODE MODKEYCODE STAMPFILE PRESSES GAP_MS\n");
        return 2;
    }
    const auto key = xcb_keycode_t(std::atoi(argv[1]));
    const auto modKey = xcb_keycode_t(std::atoi(argv[2]));
    const char *stampFile = argv[3];
    const int presses = std::atoi(argv[4]);
    const double gap = std::atof(argv[5]);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const int stampFd = open(stampFile, O_RDONLY | O_CREAT, 0644);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (stampFd < 0 || watch < 0 || inotify_add_watch(watch, stampFile, IN_MODIFY) < 0) {
        std::perror("key-latency");
        return 1;
    }
    lseek(stampFd, 0, SEEK_END);

    int missed = 0;
    for (int i = 0; i < presses; ++i) {
        if (modKey) {
            fake(c, root, XCB_KEY_PRESS, modKey);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the press is in
        }
        fake(c, root, XCB_KEY_PRESS, key);
        const double sent = now();
        xcb_flush(c);
        fake(c, root, XCB_KEY_RELEASE, key);
        if (modKey)
            fake(c, root, XCB_KEY_RELEASE, modKey);
        xcb_flush(c);

        // Wait for the launched program's line; a few may arrive for one press in theory.
        char buf[4096];
        double stamp = -1;
        const double deadline = sent + 3000;
        while (stamp < 0 && now() < deadline) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, int(deadline - now()) + 1) <= 0)
                break;
            [[maybe_unused]] auto drained = read(watch, buf, sizeof buf);
            const ssize_t n = read(stampFd, buf, sizeof buf - 1);
            if (n <= 0)
                continue;
            buf[n] = 0;
            stamp = std::atof(buf) * 1e3;
        }
        if (stamp < 0) {
            std::fprintf(stderr, "key-latency: press %d launched nothing within 3 s\n", i + 1);
            if (++missed == 3)
                return 1;
        } else {
            std::printf("%.3f\n", stamp - sent);
            std::fflush(stdout);
        }
        sleepMs(gap);
        lseek(stampFd, 0, SEEK_END); // skip anything that came late
    }
    return 0;
}
