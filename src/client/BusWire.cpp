/*
 * Builds, measures and decodes D-Bus messages by hand and carries them over a Unix stream socket.
 * Opening a connection picks a socket from the bus address, authenticates, and sends Hello without
 * waiting for its reply. After that, received bytes pile up in one buffer. Each wait measures the
 * front of that buffer, cuts off one whole message and decodes it, and reads more only when the
 * message is incomplete. A failed write, a closed socket or malformed bytes mark the connection
 * lost for good, since the position in the stream is then unknown.
 */
#include "client/BusWire.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace BusWire {
namespace {

// A command's answers are small; a list of many groups is still far below this.
constexpr size_t kLargestMessage = 64u << 20;
// Decides both the order byte methodCall writes and whether Reader has to swap what it reads.
constexpr bool kLittle = std::endian::native == std::endian::little;

// Pads relative to the start of `out`, so `out` must begin where the message does or on an 8-byte
// boundary of it. A body built in its own string qualifies, because bodies start on such a
// boundary.
void align(std::string &out, size_t to)
{
    while (out.size() % to)
        out.push_back('\0');
}

void putUint(std::string &out, uint32_t v)
{
    align(out, 4);
    char bytes[4];
    std::memcpy(bytes, &v, 4); // this machine's order, which the first byte announces
    out.append(bytes, 4);
}

// The length leaves out the closing NUL: "Hello" becomes a 4-byte 5, five characters and a NUL, 10
// bytes in all.
void putString(std::string &out, const std::string &s)
{
    putUint(out, uint32_t(s.size()));
    out.append(s);
    out.push_back('\0');
}

// One header field: a struct aligned to 8 that holds the code and a variant, whose own signature
// is the length 1, the type and a NUL. A 'g' value has a one-byte length and no alignment; the
// other types go through putString.
void putField(std::string &out, uint8_t code, char type, const std::string &value)
{
    align(out, 8);
    out.push_back(char(code));
    out.push_back('\1');
    out.push_back(type);
    out.push_back('\0');
    if (type == 'g') {
        out.push_back(char(value.size()));
        out.append(value);
        out.push_back('\0');
    } else {
        putString(out, value);
    }
}

// Reads what the message says in the byte order it was written in, never past its end.
class Reader
{
public:
    Reader(std::string_view data, bool little) : m_data(data), m_little(little) {}
    // Rounds the position up, for example from 13 to 16 for 8. On failure the position stays where
    // it was, so it never passes the end here.
    bool align(size_t to)
    {
        const size_t next = (m_pos + to - 1) / to * to;
        if (next > m_data.size())
            return false;
        m_pos = next;
        return true;
    }
    std::optional<uint8_t> byte()
    {
        if (m_pos >= m_data.size())
            return std::nullopt;
        return uint8_t(m_data[m_pos++]);
    }
    std::optional<uint32_t> uint()
    {
        // A successful align() leaves m_pos at or before the end, which keeps this subtraction
        // from wrapping.
        if (!align(4) || m_data.size() - m_pos < 4)
            return std::nullopt;
        uint32_t v;
        std::memcpy(&v, m_data.data() + m_pos, 4);
        m_pos += 4;
        return m_little == kLittle ? v : __builtin_bswap32(v);
    }
    std::optional<std::string> string()
    {
        const auto n = uint();
        return n ? text(*n) : std::nullopt;
    }
    std::optional<std::string> signature()
    {
        const auto n = byte();
        return n ? text(*n) : std::nullopt;
    }
    size_t pos() const { return m_pos; }
    // Checks no bounds: the caller must pass a position within the data.
    void seek(size_t pos) { m_pos = pos; }

private:
    std::optional<std::string> text(size_t n)
    {
        // The NUL has to be there as well as the n bytes, so a length that disagrees with the text
        // is refused.
        if (m_data.size() - m_pos < n + 1 || m_data[m_pos + n] != '\0')
            return std::nullopt;
        std::string s(m_data.substr(m_pos, n));
        m_pos += n + 1;
        return s;
    }
    std::string_view m_data;
    bool m_little;
    size_t m_pos = 0;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the %XX escapes of bus addresses: "%2f" gives 2 * 16 + 15 = 47, a slash. A cut-off or
// non-hex escape voids the whole value.
std::optional<std::string> unescape(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        const int hi = hexValue(value[i + 1]), lo = hexValue(value[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as waiting forever.
int remainingMs(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A stream socket may take only part of the data, so this loops until all is gone. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// One line of the authentication conversation, without its "\r\n".
std::optional<std::string> readLine(int fd, std::string &buffer, Clock::time_point until)
{
    for (;;) {
        const size_t end = buffer.find("\r\n");
        if (end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return line;
        }
        // Bounds the memory a peer can use up by never ending its line.
        if (buffer.size() > 4096)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // The wait is measured to a fixed deadline, so interrupted polls and small chunks do not
        // extend it.
        const int ready = ::poll(&p, 1, remainingMs(until));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, size_t(n));
    }
}

} // namespace

std::string methodCall(uint32_t serial, const std::string &destination, const std::string &path, const std::string &interface,
                       const std::string &member, const std::optional<std::string> &argument, bool noAutoStart)
{
    // Marshalled first because the header states its length.
    std::string body;
    if (argument)
        putString(body, *argument);
    // The fixed part is 16 bytes: byte order, type 1 (call), flags and protocol version 1, then
    // three integers at offsets 4, 8 and 12 for body length, serial and fields length.
    std::string m;
    m.push_back(kLittle ? 'l' : 'B');
    m.push_back('\1');
    m.push_back(noAutoStart ? '\2' : '\0');
    m.push_back('\1');
    putUint(m, uint32_t(body.size()));
    putUint(m, serial);
    putUint(m, 0); // the fields' length, written once known
    const size_t fieldsStart = m.size();
    // The codes are the protocol's: 1 path, 2 interface, 3 member, 6 destination, 8 the body's
    // signature, which is left out when there is no body.
    putField(m, 1, 'o', path);
    putField(m, 2, 's', interface);
    putField(m, 3, 's', member);
    putField(m, 6, 's', destination);
    if (argument)
        putField(m, 8, 'g', "s");
    // Taken before the final padding, which the protocol does not count in this length. It
    // overwrites the placeholder at offset 12.
    const uint32_t fieldsLength = uint32_t(m.size() - fieldsStart);
    std::memcpy(m.data() + 12, &fieldsLength, 4);
    // The header is padded to 8 even when no body follows.
    align(m, 8);
    return m + body;
}

std::optional<size_t> messageSize(std::string_view data)
{
    if (data.size() < 16)
        return size_t(0);
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != '\1')
        return std::nullopt;
    // 16 bytes are known to be present and offsets 4 and 12 are aligned, so both reads below must
    // succeed.
    Reader r(data.substr(0, 16), data[0] == 'l');
    r.seek(4);
    const uint32_t body = *r.uint();
    r.seek(12);
    const uint32_t fields = *r.uint();
    // Checking each part before adding them keeps the sum from overflowing.
    if (body > kLargestMessage || fields > kLargestMessage)
        return std::nullopt;
    // The fields are padded to 8 and the body is not: with 109 bytes of fields and a 10-byte body,
    // 125 rounds up to 128 and the total is 138.
    const size_t total = (16 + size_t(fields) + 7) / 8 * 8 + body;
    if (total > kLargestMessage)
        return std::nullopt;
    return data.size() >= total ? total : size_t(0);
}

std::optional<Message> parse(std::string_view data)
{
    const auto size = messageSize(data);
    // Exactly one message is accepted; trailing bytes are refused like missing ones. This also
    // guarantees that the fixed header and the declared fields lie inside `data`.
    if (!size || *size == 0 || *size != data.size())
        return std::nullopt;
    Reader r(data, data[0] == 'l');
    Message m;
    m.type = uint8_t(data[1]);
    r.seek(8);
    m.serial = *r.uint();
    const uint32_t fieldsLength = *r.uint();
    const size_t fieldsEnd = 16 + size_t(fieldsLength);
    while (r.pos() < fieldsEnd) {
        if (!r.align(8) || r.pos() >= fieldsEnd)
            break;
        const auto code = r.byte();
        // The value is a variant, so its type comes first as a signature; only single-letter types
        // are handled.
        const auto type = r.signature();
        if (!code || !type || type->size() != 1)
            return std::nullopt;
        std::optional<std::string> text;
        std::optional<uint32_t> number;
        switch ((*type)[0]) {
        case 's':
        case 'o':
            text = r.string();
            break;
        case 'g':
            text = r.signature();
            break;
        case 'u':
            number = r.uint();
            break;
        default:
            return std::nullopt; // no header field of the bus has another type
        }
        if (!text && !number)
            return std::nullopt;
        // 4 is the error name, 5 the serial being answered, 8 the signature. Other fields were
        // decoded only to step over them.
        if (*code == 4 && text)
            m.errorName = *text;
        else if (*code == 5 && number)
            m.replySerial = *number;
        else if (*code == 8 && text)
            m.signature = *text;
    }
    // The last field ran over the declared end, so the header contradicts itself.
    if (r.pos() > fieldsEnd)
        return std::nullopt;
    r.seek(fieldsEnd);
    if (!r.align(8) && !m.signature.empty())
        return std::nullopt;
    // A body that does not hold what its signature says is as bad as a broken header.
    if (!m.signature.empty() && m.signature[0] == 's' && !(m.firstString = r.string()))
        return std::nullopt;
    // Only the first argument is read; with any other leading type both optionals stay empty.
    if (!m.signature.empty() && m.signature[0] == 'u' && !(m.firstUint = r.uint()))
        return std::nullopt;
    return m;
}

// Splits at ";" into entries and at "," into key=value pairs:
// "unix:path=/run/bus,guid=ab;tcp:host=x" yields just "/run/bus". Order is kept, and open() tries
// the sockets in that order.
std::vector<std::string> unixSockets(std::string_view address)
{
    std::vector<std::string> out;
    while (!address.empty()) {
        const size_t semicolon = address.find(';');
        std::string_view entry = address.substr(0, semicolon);
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
        if (!entry.starts_with("unix:"))
            continue;
        entry.remove_prefix(5);
        while (!entry.empty()) {
            const size_t comma = entry.find(',');
            const std::string_view pair = entry.substr(0, comma);
            entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
            const bool path = pair.starts_with("path="), abstract = pair.starts_with("abstract=");
            if (!path && !abstract)
                continue;
            auto value = unescape(pair.substr(path ? 5 : 9));
            if (!value || value->empty())
                continue;
            out.push_back(abstract ? std::string(1, '\0') + *value : *value);
        }
    }
    return out;
}

std::optional<Connection> Connection::open(std::string_view address, int timeoutMs)
{
    // One deadline for reading the answers of all the sockets tried, not one for each.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const std::string &socketName : unixSockets(address)) {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // A name that fills sun_path would leave no room for a path's closing NUL, which comes
        // from the zeroed struct.
        if (socketName.size() >= sizeof sa.sun_path)
            continue;
        std::memcpy(sa.sun_path, socketName.data(), socketName.size());
        // An abstract name is as long as it is, with no NUL at the end.
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size() + (socketName[0] == '\0' ? 0 : 1));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        // From here `c` owns the descriptor, so each `continue` below closes it.
        Connection c(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&sa), length) != 0)
            continue;
        // EXTERNAL: the bus reads who we are from the socket; we name our uid in hex.
        std::string hexUid;
        // Each decimal digit is sent as the hex of its character code: uid 1000 becomes
        // "31303030".
        for (const char digit : std::to_string(::getuid())) {
            static const char hex[] = "0123456789abcdef";
            hexUid.push_back(hex[uint8_t(digit) >> 4]);
            hexUid.push_back(hex[uint8_t(digit) & 15]);
        }
        // The protocol wants a single NUL byte before the first authentication line.
        std::string hello(1, '\0');
        hello += "AUTH EXTERNAL " + hexUid + "\r\n";
        std::string lines;
        if (!writeAll(fd, hello))
            continue;
        const auto answer = readLine(fd, lines, until);
        if (!answer || !answer->starts_with("OK "))
            continue;
        std::string begin = "BEGIN\r\n";
        // The bus requires Hello before any other call. Its reply is not awaited: it turns up in
        // next() as an answer to serial 1, and callers must pass over it.
        begin += methodCall(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", std::nullopt, false);
        if (!writeAll(fd, begin))
            continue;
        c.m_buffer = std::move(lines); // the bus says nothing more before BEGIN; kept anyway
        return c;
    }
    return std::nullopt;
}

// The moved-from object keeps -1, so its destructor does not close the socket now owned here.
Connection::Connection(Connection &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_serial(other.m_serial)
    , m_buffer(std::move(other.m_buffer))
    , m_lost(other.m_lost)
{
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::send(const std::string &message)
{
    // A failed write may have left half a message in the stream, so nothing more is sent after it.
    if (m_lost || !writeAll(m_fd, message))
        m_lost = true;
    return !m_lost;
}

std::optional<Message> Connection::next(int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_lost) {
        // The buffer is looked at before polling: one recv() can bring several messages, and the
        // later ones must not wait for new traffic.
        const auto size = messageSize(m_buffer);
        if (!size) {
            m_lost = true; // garbled: nothing after it can be trusted
            break;
        }
        if (*size > 0) {
            // parse() reads from a view into m_buffer, so the bytes are erased only afterwards;
            // the Message holds its own copies.
            auto message = parse(std::string_view(m_buffer).substr(0, *size));
            m_buffer.erase(0, *size);
            if (!message) {
                m_lost = true;
                break;
            }
            return message;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(until));
        if (ready < 0 && errno == EINTR)
            continue;
        // A partly received message stays in m_buffer for the next call.
        if (ready == 0)
            return std::nullopt;
        char chunk[16384];
        // A failed poll is treated like a failed read; n == 0 means the bus closed the connection.
        const ssize_t n = ready < 0 ? -1 : ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_lost = true;
            break;
        }
        m_buffer.append(chunk, size_t(n));
    }
    return std::nullopt;
}

} // namespace BusWire
