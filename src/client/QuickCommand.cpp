/*
 * Handles the simplest commands with a single D-Bus call to a running Ostrel. Arguments are first
 * matched against a few exact forms. The call then goes over the bus's socket directly, and
 * through a libdbus loaded at run time only when that way could not be used. Both routes wait in
 * short slices and watch the processor time of the process that owns the service name, to tell a
 * busy Ostrel from a hung one. An empty result at any stage means the command was not handled
 * here; otherwise the result is an exit status, 0 or 1.
 */
#include "client/QuickCommand.h"

#include "client/BusWire.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string_view>
#include <type_traits>
#include <unistd.h>

namespace {

constexpr const char *kService = "org.tavrin.Ostrel";
constexpr const char *kPath = "/org/tavrin/Ostrel";
constexpr const char *kInterface = "org.tavrin.Ostrel1";

// How long Ostrel may show no sign of life before the command gives up (it neither answers
// nor uses the processor), and the cap on a busy one: as the full program waits.
constexpr int kQuietMs = 5000;
constexpr int kLongestMs = 300000;
// Both the longest single wait on the bus and the least time between two looks at the process.
constexpr int kLookMs = 250;

// Every verb listed here needs an entry in methodFor(), or parse() would build a command with an
// empty method name.
bool takesGroup(const std::string &verb)
{
    return verb == "open" || verb == "hide" || verb == "quit" || verb == "toggle-hidden" || verb == "save-layout"
        || verb == "forget-layout";
}

std::string methodFor(const std::string &verb)
{
    if (verb == "open")
        return "Open";
    if (verb == "hide")
        return "Hide";
    if (verb == "quit")
        return "Quit";
    if (verb == "toggle-hidden")
        return "ToggleHidden";
    if (verb == "save-layout")
        return "SaveLayout";
    if (verb == "forget-layout")
        return "ForgetLayout";
    if (verb == "show-panel")
        return "ShowPanel";
    if (verb == "show-editor")
        return "ShowEditor";
    return {};
}

// libdbus, the session bus library every desktop has (Qt's own bus module loads it the same
// way): only the calls made here, declared as its stable ABI has them.
struct DBusError {
    // libdbus writes into this struct on our stack, so size and field order must match its own.
    // The dummy and padding members are there only for that.
    const char *name;
    const char *message;
    unsigned int dummy1 : 1, dummy2 : 1, dummy3 : 1, dummy4 : 1, dummy5 : 1;
    void *padding1;
};
// Never defined here: these are handled only through pointers that libdbus hands out.
struct DBusConnection;
struct DBusMessage;
struct DBusPendingCall;
// Also ends the variadic argument lists of append_args and get_args; without it libdbus would read
// on past the last argument.
constexpr int kTypeInvalid = 0;
constexpr int kTypeString = 's';
constexpr int kTypeUint32 = 'u';
constexpr int kMessageError = 3;
constexpr int kSessionBus = 0;

// No pointer may be called before load() has returned true. libdbus's own boolean is a 32-bit
// unsigned integer, hence `unsigned` where bool might be expected.
struct LibDBus {
    void (*error_init)(DBusError *);
    void (*error_free)(DBusError *);
    DBusConnection *(*bus_get_private)(int, DBusError *);
    void (*connection_set_exit_on_disconnect)(DBusConnection *, unsigned);
    void (*connection_close)(DBusConnection *);
    void (*connection_unref)(DBusConnection *);
    unsigned (*connection_send_with_reply)(DBusConnection *, DBusMessage *, DBusPendingCall **, int);
    DBusMessage *(*connection_send_with_reply_and_block)(DBusConnection *, DBusMessage *, int, DBusError *);
    unsigned (*connection_read_write_dispatch)(DBusConnection *, int);
    DBusMessage *(*message_new_method_call)(const char *, const char *, const char *, const char *);
    unsigned (*message_append_args)(DBusMessage *, int, ...);
    unsigned (*message_get_args)(DBusMessage *, DBusError *, int, ...);
    void (*message_set_auto_start)(DBusMessage *, unsigned);
    int (*message_get_type)(DBusMessage *);
    const char *(*message_get_error_name)(DBusMessage *);
    void (*message_unref)(DBusMessage *);
    unsigned (*pending_call_get_completed)(DBusPendingCall *);
    DBusMessage *(*pending_call_steal_reply)(DBusPendingCall *);
    void (*pending_call_unref)(DBusPendingCall *);

    bool load()
    {
        // The handle is never closed, because the bound pointers lead into the library.
        void *lib = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        bool ok = true;
        // Takes the function type from the member it fills, so the declarations above are the only
        // place where signatures are stated. One missing symbol makes the whole load fail.
        auto bind = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn;
        };
        bind(error_init, "dbus_error_init");
        bind(error_free, "dbus_error_free");
        bind(bus_get_private, "dbus_bus_get_private");
        bind(connection_set_exit_on_disconnect, "dbus_connection_set_exit_on_disconnect");
        bind(connection_close, "dbus_connection_close");
        bind(connection_unref, "dbus_connection_unref");
        bind(connection_send_with_reply, "dbus_connection_send_with_reply");
        bind(connection_send_with_reply_and_block, "dbus_connection_send_with_reply_and_block");
        bind(connection_read_write_dispatch, "dbus_connection_read_write_dispatch");
        bind(message_new_method_call, "dbus_message_new_method_call");
        bind(message_append_args, "dbus_message_append_args");
        bind(message_get_args, "dbus_message_get_args");
        bind(message_set_auto_start, "dbus_message_set_auto_start");
        bind(message_get_type, "dbus_message_get_type");
        bind(message_get_error_name, "dbus_message_get_error_name");
        bind(message_unref, "dbus_message_unref");
        bind(pending_call_get_completed, "dbus_pending_call_get_completed");
        bind(pending_call_steal_reply, "dbus_pending_call_steal_reply");
        bind(pending_call_unref, "dbus_pending_call_unref");
        return ok;
    }
};

// The processor time a process has used, in clock ticks: a hung Ostrel uses none.
// (Read without streams: they would bring C++'s locales into this small program.)
std::optional<unsigned long long> cpuTicks(unsigned pid)
{
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // read() adds no NUL, so the length goes along with the buffer.
    return size > 0 ? statCpuTicks(std::string_view(buffer, std::size_t(size))) : std::nullopt;
}

// Asks the bus itself, not Ostrel, so a hung Ostrel cannot block the answer. It still blocks for
// up to a second, and gives nothing when nobody owns the name.
std::optional<unsigned> ownerPid(LibDBus &d, DBusConnection *bus)
{
    DBusMessage *call = d.message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "GetConnectionUnixProcessID");
    if (!call)
        return std::nullopt;
    const char *name = kService;
    // libdbus takes the address of the string pointer, not the pointer itself.
    d.message_append_args(call, kTypeString, &name, kTypeInvalid);
    DBusError error;
    d.error_init(&error);
    DBusMessage *reply = d.connection_send_with_reply_and_block(bus, call, 1000, &error);
    d.message_unref(call);
    std::optional<unsigned> pid;
    if (reply) {
        unsigned value = 0;
        if (d.message_get_args(reply, &error, kTypeUint32, &value, kTypeInvalid))
            pid = value;
        d.message_unref(reply);
    }
    // Covers a failed call and a reply of the wrong type alike; freeing an error that was never
    // set does nothing.
    d.error_free(&error);
    return pid;
}

// Waits for the reply for as long as Ostrel shows life.
DBusMessage *awaitReply(LibDBus &d, DBusConnection *bus, DBusPendingCall *pending)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto quietSince = start, lastLook = start;
    std::optional<unsigned> pid;
    std::optional<unsigned long long> ticks;
    while (!d.pending_call_get_completed(pending)) {
        // Returns after at most kLookMs even without traffic, so the checks below keep running
        // while Ostrel is silent.
        if (!d.connection_read_write_dispatch(bus, kLookMs))
            break; // the bus went away
        if (d.pending_call_get_completed(pending))
            break;
        // Other traffic (the bus's greeting) wakes the loop too: Ostrel is looked at only
        // once an answer is slow.
        const auto now = Clock::now();
        if (now - lastLook < std::chrono::milliseconds(kLookMs))
            continue;
        lastLook = now;
        // Tried again at each look until the bus names a process.
        if (!pid)
            pid = ownerPid(d, bus);
        const auto t = pid ? cpuTicks(*pid) : std::nullopt;
        // Only growth between two looks counts as life. With readings of 120, 123, 123 the quiet
        // time starts anew at the second look and runs from there, and the wait ends once it
        // reaches 5 seconds.
        if (t && ticks && *t > *ticks)
            quietSince = now;
        // Stored even when empty: if the process is gone, nothing is left to compare and the quiet
        // time runs out.
        ticks = t;
        if (now - quietSince >= std::chrono::milliseconds(kQuietMs) || now - start >= std::chrono::milliseconds(kLongestMs))
            break;
    }
    // Stealing hands the reply to the caller, who must unref it. The pending call remains the
    // caller's to release too.
    return d.pending_call_get_completed(pending) ? d.pending_call_steal_reply(pending) : nullptr;
}

} // namespace

// Adds up the user and system time from the text of a /proc/<pid>/stat file. Fields of 250 and 30
// give 280; text that is cut short or not numeric there gives nothing.
std::optional<unsigned long long> statCpuTicks(std::string_view stat)
{
    const auto name = stat.rfind(')'); // the name may hold blanks and parentheses
    if (name == std::string_view::npos)
        return std::nullopt;
    // Fields 14 and 15, user and system time, counted from the state (field 3).
    std::string_view rest = stat.substr(name + 1);
    unsigned long long times[2] = {};
    // Fields 3 to 13 are only stepped over; 14 and 15 land in times[0] and times[1].
    for (int field = 3; field <= 15; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const std::string_view value = rest.substr(0, rest.find(' '));
        rest.remove_prefix(value.size());
        if (field >= 14) {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), times[field - 14]);
            // The number must fill the whole field, so "12x" is refused rather than read as 12.
            if (error != std::errc() || end != value.data() + value.size())
                return std::nullopt;
        }
    }
    return times[0] + times[1];
}

// Stricter than the encoding alone: a NUL is refused too, since D-Bus strings cannot hold one and
// libdbus must not be given invalid text.
bool isUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t extra = 0;
        unsigned min = 0, cp = 0;
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many bytes follow and the smallest code point that needs this
        // length. C3 A9 starts with cp = 3 and ends as 3 * 64 + 41 = 233, which is at least 0x80
        // and passes.
        if ((c & 0xE0) == 0xC0)
            extra = 1, min = 0x80, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, min = 0x800, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, min = 0x10000, cp = c & 0x07;
        else
            return false;
        // The lead byte and its followers need extra + 1 bytes, so a sequence cut off by the end
        // is refused before it is read.
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 AF would give 0x2F, below 0x80), values past the Unicode
        // range and surrogates.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Accepts only forms it understands completely. Anything doubtful gives nothing, so that no
// command is half interpreted here.
std::optional<QuickCommand> QuickCommand::parse(const std::vector<std::string> &args)
{
    if (args.empty())
        return std::nullopt;
    for (const std::string &a : args)
        if (!isUtf8(a))
            return std::nullopt;
    const std::string &verb = args.front();
    if (takesGroup(verb)) {
        if (args.size() < 2)
            return std::nullopt;
        // The remaining words are joined with single blanks: open My Games asks for the group "My
        // Games".
        std::string group;
        for (size_t i = 1; i < args.size(); ++i) {
            // Switches, "--" and the rest are the full program's to read.
            if (args[i].starts_with('-'))
                return std::nullopt;
            group += (i > 1 ? " " : "") + args[i]; // unquoted names with blanks still work
        }
        return QuickCommand{methodFor(verb), group, false};
    }
    // With any further argument these verbs are not taken here.
    if ((verb == "show-panel" || verb == "show-editor") && args.size() == 1)
        return QuickCommand{methodFor(verb), std::nullopt, false};
    // The switch may stand before or after the verb; a plain "list" without it is not handled.
    if (args.size() == 2 && ((verb == "list" && args[1] == "--json") || (verb == "--json" && args[1] == "list")))
        return QuickCommand{"List", std::nullopt, true};
    return std::nullopt;
}

namespace {

// What came of a command sent over the bus's socket: `spoken` false when the bus could not
// be spoken to this way (an address that is not a Unix socket, an authentication refused).
struct WireOutcome {
    bool spoken = false;
    // Empty together with `spoken` true means the bus answered that no Ostrel is running, so
    // libdbus is not tried either.
    std::optional<int> status; ///< as sendQuickCommand answers
};

WireOutcome sendOverWire(std::string_view address, const QuickCommand &command)
{
    std::optional<BusWire::Connection> bus = BusWire::Connection::open(address, kQuietMs);
    if (!bus)
        return {};
    // This is 2, as Hello took 1; the reply is recognised by it.
    const uint32_t serial = bus->nextSerial();
    // An Ostrel that is not running is started by the full program, which waits for it.
    if (!bus->send(BusWire::methodCall(serial, kService, kPath, kInterface, command.method, command.argument, true)))
        return {}; // nothing whole reached the bus: libdbus may try
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto quietSince = start, lastLook = start;
    std::optional<unsigned> pid;
    std::optional<unsigned long long> ticks;
    // 0 means the process id has not been asked for; no D-Bus message has serial 0.
    uint32_t pidSerial = 0;
    std::optional<BusWire::Message> reply;
    // Waits for the reply for as long as Ostrel shows life.
    while (!reply) {
        // Also brings messages nobody here waits for, such as the answer to Hello. They match
        // neither serial and are dropped.
        std::optional<BusWire::Message> m = bus->next(kLookMs);
        // The call had already been sent, so this ends as "did not answer" rather than going on to
        // libdbus, which could run the command twice.
        if (bus->lost())
            break;
        if (m && (m->type == 2 || m->type == 3)) {
            if (m->replySerial == serial)
                reply = std::move(m);
            else if (pidSerial && m->replySerial == pidSerial && m->firstUint)
                pid = *m->firstUint;
            if (reply)
                break;
        }
        const auto now = Clock::now();
        if (now - lastLook < std::chrono::milliseconds(kLookMs))
            continue;
        lastLook = now;
        // Asked once and without blocking: the answer arrives through this same loop. If it is an
        // error, `pid` stays empty and the wait ends after kQuietMs.
        if (!pid && !pidSerial) {
            pidSerial = bus->nextSerial();
            bus->send(BusWire::methodCall(pidSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetConnectionUnixProcessID", std::string(kService), false));
        }
        // The earliest comparison comes at the third look, at about 750 ms: the first look asks
        // for the process id, the second takes a reading and the third has two to compare.
        const auto t = pid ? cpuTicks(*pid) : std::nullopt;
        if (t && ticks && *t > *ticks)
            quietSince = now;
        ticks = t;
        if (now - quietSince >= std::chrono::milliseconds(kQuietMs) || now - start >= std::chrono::milliseconds(kLongestMs))
            break;
    }
    if (!reply) {
        std::fputs("ostrel: Ostrel did not answer\n", stderr);
        return {true, 1};
    }
    if (reply->type == 3) {
        // Nobody holds the name: nothing reached an Ostrel.
        if (reply->errorName == "org.freedesktop.DBus.Error.ServiceUnknown"
            || reply->errorName == "org.freedesktop.DBus.Error.NameHasNoOwner")
            return {true, std::nullopt};
        // The first string of an error is its readable text; without one the error's name is
        // shown.
        std::fprintf(stderr, "ostrel: %s\n", reply->firstString ? reply->firstString->c_str() : reply->errorName.c_str());
        return {true, 1};
    }
    // Written as it came, with no newline added. A reply without a string still counts as success.
    if (command.printsResult && reply->firstString)
        std::fputs(reply->firstString->c_str(), stdout);
    return {true, 0};
}

// Declared ahead because sendQuickCommand() calls it and its definition follows below.
std::optional<int> sendThroughLibDBus(const QuickCommand &command);

} // namespace

std::optional<int> sendQuickCommand(const QuickCommand &command)
{
    // Without an address libdbus would try to launch a bus of its own.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable is treated like an unset one.
    if (!address || !*address)
        return std::nullopt;
    const WireOutcome wire = sendOverWire(address, command);
    // The second route is taken only when no whole call went out on the first, so a command is not
    // sent twice.
    if (wire.spoken)
        return wire.status;
    return sendThroughLibDBus(command);
}

namespace {

// The same exchange as sendOverWire(), with libdbus doing authentication and marshalling. Every
// early return before the call is sent gives an empty status.
std::optional<int> sendThroughLibDBus(const QuickCommand &command)
{
    // Without an address libdbus would try to launch a bus of its own.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return std::nullopt;
    static LibDBus d;
    // Loaded at most once per process, and a failure is remembered as well.
    static const bool loaded = d.load();
    if (!loaded)
        return std::nullopt;

    DBusError error;
    d.error_init(&error);
    // A private connection belongs to this function alone, so it may, and must, be closed here; a
    // shared one must not be.
    DBusConnection *bus = d.bus_get_private(kSessionBus, &error);
    // Freeing also resets the struct, so `error` can be used again for reading the reply.
    d.error_free(&error);
    if (!bus)
        return std::nullopt;
    // By default libdbus ends the process when a bus connection drops, which would skip the
    // message and status below.
    d.connection_set_exit_on_disconnect(bus, 0);
    auto closeBus = [&] {
        // A private connection has to be closed before its last reference goes.
        d.connection_close(bus);
        d.connection_unref(bus);
    };

    DBusMessage *call = d.message_new_method_call(kService, kPath, kInterface, command.method.c_str());
    const char *argument = command.argument ? command.argument->c_str() : nullptr;
    if (!call || (argument && !d.message_append_args(call, kTypeString, &argument, kTypeInvalid))) {
        if (call)
            d.message_unref(call);
        closeBus();
        return std::nullopt;
    }
    // An Ostrel that is not running is started by the full program, which waits for it.
    d.message_set_auto_start(call, 0);
    DBusPendingCall *pending = nullptr;
    // libdbus can report success yet leave `pending` null when the connection is already gone, so
    // both are checked. Its own timeout is the longest wait; awaitReply() usually gives up sooner.
    const bool sent = d.connection_send_with_reply(bus, call, &pending, kLongestMs) && pending;
    // The connection keeps its own reference while the message is being sent.
    d.message_unref(call);
    if (!sent) {
        closeBus();
        return std::nullopt;
    }
    DBusMessage *reply = awaitReply(d, bus, pending);
    d.pending_call_unref(pending);

    // Stays empty only when the reply says that nobody holds the name.
    std::optional<int> status;
    if (!reply) {
        std::fputs("ostrel: Ostrel did not answer\n", stderr);
        status = 1;
    } else if (d.message_get_type(reply) == kMessageError) {
        const std::string name = d.message_get_error_name(reply) ? d.message_get_error_name(reply) : "";
        // Nobody holds the name: nothing reached an Ostrel.
        if (name != "org.freedesktop.DBus.Error.ServiceUnknown" && name != "org.freedesktop.DBus.Error.NameHasNoOwner") {
            // The text libdbus returns lies inside the reply, which is therefore released only at
            // the end. If the error carries no string, this stays null and the name is printed.
            const char *message = nullptr;
            d.message_get_args(reply, &error, kTypeString, &message, kTypeInvalid);
            d.error_free(&error);
            std::fprintf(stderr, "ostrel: %s\n", message ? message : name.c_str());
            status = 1;
        }
    } else {
        const char *result = nullptr;
        if (command.printsResult && d.message_get_args(reply, &error, kTypeString, &result, kTypeInvalid) && result)
            std::fputs(result, stdout);
        d.error_free(&error);
        status = 0;
    }
    // Released after the last use of the strings that point into it.
    if (reply)
        d.message_unref(reply);
    closeBus();
    return status;
}

} // namespace
