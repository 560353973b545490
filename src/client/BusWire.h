#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The D-Bus wire format for the few messages a command exchanges with the session bus: a
/// method call with at most one string, and what comes back. The bus is spoken directly over
/// its Unix socket, because loading libdbus and what it pulls in (libsystemd, libgcrypt, …)
/// costs more than the whole exchange.
namespace BusWire {

struct Message {
    uint8_t type = 0; ///< 1 call, 2 return, 3 error, 4 signal
    uint32_t serial = 0;
    uint32_t replySerial = 0;
    std::string errorName;
    std::string signature;
    /// The body's first argument when it is a string ("s…") or a uint32 ("u…").
    std::optional<std::string> firstString;
    std::optional<uint32_t> firstUint;
};

/// A method call, marshalled in this machine's byte order.
std::string methodCall(uint32_t serial, const std::string &destination, const std::string &path, const std::string &interface,
                       const std::string &member, const std::optional<std::string> &argument, bool noAutoStart);

/// How many bytes the message at the start of `data` takes: 0 while more must be read first,
/// nothing when the bytes cannot be a message (or a larger one than a command ever needs).
std::optional<size_t> messageSize(std::string_view data);

/// The message that `data` holds entirely (as messageSize measured it), or nothing when it is
/// malformed.
std::optional<Message> parse(std::string_view data);

/// The Unix socket addresses in a bus address ("unix:path=…", "unix:abstract=…", ";" between
/// several), unescaped, abstract ones with a leading NUL; others are skipped.
std::vector<std::string> unixSockets(std::string_view address);

/// A connection to the bus that said OK to EXTERNAL authentication and has been sent Hello.
class Connection
{
public:
    /// Connects to the first socket of `address` that takes us; nothing when none does.
    static std::optional<Connection> open(std::string_view address, int timeoutMs);
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&) = delete;
    ~Connection();

    /// Sends `message` whole; false when the bus went away.
    bool send(const std::string &message);
    /// Waits up to `timeoutMs` for the next whole message; nothing on timeout or when the
    /// connection is lost or garbled (see lost()).
    std::optional<Message> next(int timeoutMs);
    bool lost() const { return m_lost; }
    uint32_t nextSerial() { return ++m_serial; }

private:
    explicit Connection(int fd) : m_fd(fd) {}
    int m_fd = -1;
    uint32_t m_serial = 1; ///< Hello is 1
    std::string m_buffer;
    bool m_lost = false;
};

} // namespace BusWire
