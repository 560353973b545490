// grab-watch KEYCODE MODMASK RUNS cmd …: starts cmd RUNS times and prints, one line per run,
// the milliseconds from the fork to the moment another client's grab of the key is refused,
// i.e. the daemon's grab is in place. The probe grabs and ungrabs in one batch, so it holds
// the key for no longer than the server takes to read two requests.
#include "BenchClock.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 1: someone else holds the grab; 0: free; -1: the connection broke.
int heldByOther(xcb_connection_t *c, xcb_window_t root, xcb_keycode_t key, uint16_t mods)
{
    const auto cookie = xcb_grab_key_checked(c, 0, root, mods, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_ungrab_key(c, key, root, mods);
    xcb_generic_error_t *e = xcb_request_check(c, cookie);
    if (xcb_connection_has_error(c))
        return -1;
    const int held = e && e->error_code == 10 ? 1 : 0;
    free(e);
    return held;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: grab-watch KEYCODE MODMASK RUNS command [args]\n");
        return 2;
    }
    const auto key = xcb_keycode_t(std::atoi(argv[1]));
    const auto mods = uint16_t(std::strtoul(argv[2], nullptr, 0));
    const int runs = std::atoi(argv[3]);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const timespec pause{0, 200000};
    const timespec millisecond{0, 1000000};

    for (int run = 0, failures = 0; run < runs && failures < 3;) {
        if (heldByOther(c, root, key, mods) != 0) {
            std::fprintf(stderr, "grab-watch: the key is taken before the start\n");
            return 1;
        }
        const double start = now();
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (!getenv("GRAB_WATCH_STDERR"))
                dup2(null, 2);
            execvp(argv[4], argv + 4);
            _exit(127);
        }
        double grabbed = -1;
        while (now() - start < 10000) {
            const int held = heldByOther(c, root, key, mods);
            if (held < 0)
                return 1;
            if (held) {
                grabbed = now();
                break;
            }
            nanosleep(&pause, nullptr);
        }
        // sxhkd can miss a TERM that comes while it starts up; KILL after a second.
        kill(-pid, SIGTERM);
        for (int i = 0; i < 1000 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            nanosleep(&millisecond, nullptr);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Let the server drop the dead client's grabs before the next start.
        for (int i = 0; i < 5000 && heldByOther(c, root, key, mods) == 1; ++i)
            nanosleep(&pause, nullptr);
        if (grabbed < 0) {
            std::fprintf(stderr, "grab-watch: no grab within 10 s\n");
            ++failures;
            continue;
        }
        std::printf("%.3f\n", grabbed - start);
        std::fflush(stdout);
        ++run;
    }
    return 0;
}
