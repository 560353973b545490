// Prints every startup-notification message sent to the root window, one per line, as the
// window manager would read it: the 20-byte pieces of each sender put back together.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
// The 0 for only_if_exists makes the server create a missing atom, so this works before any sender
// has used the name. A failed request gives XCB_NONE.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}
} // namespace

int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t begin = intern(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = intern(c, "_NET_STARTUP_INFO");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Startup messages are sent to the root window with the PropertyChange mask, so selecting that
    // mask is what delivers them here.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Comes after the flush, so that a script can wait for this line before it starts a sender.
    std::printf("listening\n");
    std::fflush(stdout);
    std::map<xcb_window_t, std::string> partial;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (m->format == 8 && (m->type == begin || m->type == more)) {
                std::string &text = partial[m->window];
                if (m->type == begin)
                    text.clear();
                const char *data = reinterpret_cast<const char *>(m->data.data8);
                const size_t n = strnlen(data, 20);
                text.append(data, n);
                // A piece with a NUL inside its 20 bytes is the last one. A text of 45 bytes
                // arrives as 20, 20 and 5; one of 40 bytes needs a third piece that starts with
                // NUL.
                if (n < 20) {
                    std::printf("%s\n", text.c_str());
                    std::fflush(stdout);
                    // text refers into the map, so it must not be used after this.
                    partial.erase(m->window);
                }
            }
        }
        std::free(event);
    }
    return 0;
}
