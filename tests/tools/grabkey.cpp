// grabkey [--hold] KEYCODE MODIFIERS: another X client that grabs one key combination on the
// root window, exactly as given (no lock combinations), to stand in for an application that
// holds a shortcut. Prints "grabbed" or "refused: <error> <code> major <request>".
// Exit status: 0 granted, 2 BadAccess, 1 anything else. With --hold it keeps the grab until
// it is killed.
// grabkey --keyboard: tries an active grab of the whole keyboard and lets go at once. Prints
// "grabbed" or "refused: <status>"; exit status 0 granted, 2 someone else holds it, 1 other.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

static int grabKeyboard()
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "grabkey: cannot connect to the X server\n");
        return 1;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&free)> reply(
        xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, false, it.data->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &free);
    int status = 1;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        std::printf("grabbed\n");
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        status = 0;
    } else if (reply) {
        std::printf("refused: %s\n", reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ? "AlreadyGrabbed" : "other");
        status = reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ? 2 : 1;
    }
    std::fflush(stdout);
    xcb_disconnect(c);
    return status;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--keyboard") == 0)
        return grabKeyboard();
    bool hold = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--hold") == 0) {
        hold = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: grabkey [--hold] KEYCODE MODIFIERS\n");
        return 1;
    }
    const auto keycode = xcb_keycode_t(std::strtoul(argv[arg], nullptr, 0));
    const auto modifiers = uint16_t(std::strtoul(argv[arg + 1], nullptr, 0));

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "grabkey: cannot connect to the X server\n");
        return 1;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, false, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(xcb_request_check(c, cookie), &free);
    if (error) {
        std::printf("refused: %s %d major %d\n", error->error_code == 10 ? "BadAccess" : "error",
                    error->error_code, error->major_code);
        std::fflush(stdout);
        xcb_disconnect(c);
        return error->error_code == 10 ? 2 : 1;
    }
    std::printf("grabbed\n");
    std::fflush(stdout);
    if (hold)
        while (xcb_generic_event_t *event = xcb_wait_for_event(c))
            free(event);
    xcb_disconnect(c);
    return 0;
}
