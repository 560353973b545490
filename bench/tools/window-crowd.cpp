// window-crowd CLIENTS WINDOWS IDLE: a busy desktop in one command. Starts CLIENTS processes
// that each map WINDOWS top-level windows (WM_CLASS benchcrowdNN/BenchCrowdNN, _NET_WM_PID
// set) and IDLE processes that only sleep; prints "ready" once the window manager manages
// every window, and stops them all on TERM or INT.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Written by the signal handler and read by main's loops. volatile sig_atomic_t is a type that a
// handler may set at any moment of the interrupted code.
volatile sig_atomic_t stopping = 0;

void onStop(int) { stopping = 1; }

// Waits for the server's answer. A failed request gives XCB_ATOM_NONE. xcb allocates replies with
// malloc, so the caller frees them, and free accepts null.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 is only_if_exists: the server creates the atom when no client has named it yet.
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// By convention the window manager puts WM_STATE on a window once it manages it, so a non-empty
// property is the sign. A failed request counts as not managed.
bool managed(xcb_connection_t *c, xcb_window_t w, xcb_atom_t wmState)
{
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 1), nullptr);
    const bool yes = r && xcb_get_property_value_length(r) > 0;
    free(r);
    return yes;
}

// One client: maps its windows, tells the parent once they are all managed, then idles.
[[noreturn]] void client(int index, int windows, int readyFd)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        _exit(1);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t netPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    char instance[32], cls[32];
    std::snprintf(instance, sizeof instance, "benchcrowd%02d", index);
    std::snprintf(cls, sizeof cls, "BenchCrowd%02d", index);
    // WM_CLASS holds two strings, each with its own terminating null. A std::string keeps both
    // nulls in its size: index 1 gives 13 + 13 = 26 bytes.
    std::string wmClass = std::string(instance) + '\0' + cls + '\0';
    const uint32_t pid = uint32_t(getpid());

    std::vector<xcb_window_t> ids;
    for (int i = 0; i < windows; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        // The offsets spread the windows: client 1 puts its first at (37, 23) and its second at
        // (48, 40). The modulo keeps large counts within the 16-bit coordinates.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t((index * 37 + i * 11) % 1200),
                          int16_t((index * 23 + i * 17) % 700), 240, 160, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &screen->white_pixel);
        const std::string title = std::string(cls) + " window " + std::to_string(i + 1);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
        ids.push_back(w);
    }
    xcb_flush(c);
    const timespec ms{0, 1000000};
    // Another process sets WM_STATE, so this polls: up to 10000 times for a window, with 1 ms
    // between tries.
    for (xcb_window_t w : ids)
        for (int tries = 0; !managed(c, w, wmState) && tries < 10000; ++tries)
            nanosleep(&ms, nullptr);
    [[maybe_unused]] auto written = write(readyFd, "r", 1);
    close(readyFd);
    // The open connection keeps the windows alive, since the server destroys them when their
    // client leaves. The wait returns null once the connection breaks.
    while (xcb_generic_event_t *e = xcb_wait_for_event(c))
        free(e);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: window-crowd CLIENTS WINDOWS IDLE\n");
        return 2;
    }
    const int clients = std::atoi(argv[1]), windows = std::atoi(argv[2]), idle = std::atoi(argv[3]);
    // sa_flags stays 0, without SA_RESTART, so a signal interrupts the blocking read below instead
    // of letting it resume.
    struct sigaction sa{};
    sa.sa_handler = onStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    int ready[2];
    if (pipe(ready) != 0)
        return 1;

    std::vector<pid_t> children;
    // A body must not return: the child would carry on with the parent's code and spawn children
    // of its own.
    auto spawn = [&](auto body) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Fork copies the parent's handlers. With onStop still in place, SIGTERM would only
            // set the child's own flag, and an idle child would go back to pause while the parent
            // waits for it.
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the crowd
            body();
        }
        if (pid > 0)
            children.push_back(pid);
    };
    for (int i = 0; i < clients; ++i)
        spawn([&] {
            close(ready[0]);
            client(i + 1, windows, ready[1]);
        });
    // Without this close the read below would never see end of file after a client died early. It
    // comes before the idle processes start, so that they don't inherit a write end and hold the
    // pipe open.
    close(ready[1]);
    for (int i = 0; i < idle; ++i)
        spawn([] {
            for (;;)
                pause();
        });

    int got = 0;
    char b;
    while (got < clients && !stopping && read(ready[0], &b, 1) == 1)
        ++got;
    if (got == clients) {
        std::printf("ready: %d windows in %d clients, %d idle processes\n", clients * windows, clients, idle);
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "window-crowd: only %d of %d clients came up\n", got, clients);
    }
    while (!stopping && got == clients)
        pause();
    // A start that fell short also comes here, so the children that did come up are stopped and
    // reaped too.
    for (pid_t pid : children)
        kill(pid, SIGTERM);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    return got == clients ? 0 : 1;
}
