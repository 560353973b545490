#include "model/JsonReader.h"

#include <QIODevice>

#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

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

// The length of the well-formed UTF-8 sequence starting with the byte >= 0x80 at `p`, or 0:
// overlong forms, encoded surrogates and code points past U+10FFFF are not well-formed.
int utf8Length(const char *p, const char *end)
{
    const auto b = uchar(p[0]);
    int n = 0;
    uchar low = 0x80, high = 0xbf; // the range of the second byte
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        if (b == 0xe0)
            low = 0xa0;
        else if (b == 0xed)
            high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        if (b == 0xf0)
            low = 0x90;
        else if (b == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (end - p < n || uchar(p[1]) < low || uchar(p[1]) > high)
        return 0;
    for (int i = 2; i < n; ++i) {
        if ((uchar(p[i]) & 0xc0) != 0x80)
            return 0;
    }
    return n;
}

bool isControl(char c)
{
    return uchar(c) < 0x20;
}

// The first byte in [p, end) that ends a plain run of string text: a quote, a backslash, a
// control character or any non-ASCII byte; `end` when there is none.
const char *plainRunEnd(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed, so that below ' ' are both the control characters and every non-ASCII byte.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                          _mm_cmplt_epi8(v, space));
        if (const int mask = _mm_movemask_epi8(stop))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && uchar(*p) >= 0x20 && uchar(*p) < 0x80)
        ++p;
    return p;
}

// The first byte in [p, end) that is not a space: indentation comes in long runs of them.
const char *spaceRunEnd(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const int mask = ~_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)) & 0xffff)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// Qt's reader takes them, but JSON does not, and Ostrel never writes them unescaped.
constexpr char kRawControl[] = "a raw control character (U+0000 to U+001F) in a string; JSON allows them only escaped";

} // namespace

JsonReader::JsonReader(QByteArrayView json)
    : m_begin(json.data()), m_p(json.data()), m_end(json.data() + json.size())
{
    if (json.size() > 3 && json.startsWith("\xef\xbb\xbf"))
        m_p += 3;
}

JsonReader::JsonReader(QIODevice *device, qsizetype chunkSize)
    : m_device(device), m_chunkSize(std::max<qsizetype>(chunkSize, 1))
{
    // As with text in memory: a mark is skipped only when more follows it.
    if (available(4) && QByteArrayView(m_p, 3) == "\xef\xbb\xbf")
        m_p += 3;
}

QString JsonReader::errorString() const
{
    return m_error ? QString::fromLatin1(m_error) : QString();
}

bool JsonReader::fail(const char *what)
{
    return fail(what, 0);
}

bool JsonReader::fail(const char *what, qsizetype offsetFromP)
{
    if (!m_error) {
        m_error = what;
        m_errorAt = m_offset + (m_p - m_begin) + offsetFromP;
    }
    return false;
}

bool JsonReader::readMore(qsizetype n)
{
    // Keeps [m_p, m_end) and reads after it; the buffer grows only for a value that fills
    // half of it, and doubles then, so that a long string is not moved again for every chunk.
    while (m_end - m_p < n) {
        if (!m_device || m_deviceDone || m_error)
            return false;
        const qsizetype kept = m_end - m_p;
        const qsizetype from = m_p - m_begin; // m_begin is the buffer's start, or null at first
        m_offset += from;
        if (m_buffer.size() - kept < (m_chunkSize + 1) / 2)
            m_buffer.resize(std::max(2 * m_buffer.size(), kept + m_chunkSize));
        char *data = m_buffer.data();
        if (kept && from)
            std::memmove(data, data + from, size_t(kept));
        const qint64 got = m_device->read(data + kept, m_buffer.size() - kept);
        if (got <= 0)
            m_deviceDone = true;
        m_begin = m_p = data;
        m_end = data + kept + std::max<qint64>(got, 0);
        if (got < 0)
            return fail("the text could not be read", kept);
    }
    return true;
}

bool JsonReader::skipSpaceRun()
{
    for (;;) {
        m_p = spaceRunEnd(m_p, m_end);
        if (m_p < m_end) {
            if (!isSpace(*m_p))
                return true;
            ++m_p; // a line end or a tab
            continue;
        }
        if (!available(1))
            return false;
    }
}

JsonReader::Kind JsonReader::next()
{
    if (m_error)
        return Kind::Invalid;
    if (m_depth == 0 && m_rootDone) {
        fail("text after the value");
        return Kind::Invalid;
    }
    if (!skipSpace()) {
        fail(m_depth == 0 ? "no array or object" : "the text ends inside a value");
        return Kind::Invalid;
    }
    const char c = *m_p;
    if (m_depth == 0 && c != '[' && c != '{') {
        fail("the text is neither an array nor an object");
        return Kind::Invalid;
    }
    switch (c) {
    case 'n':
        return Kind::Null;
    case 't':
    case 'f':
        return Kind::Bool;
    case '"':
        return Kind::String;
    case '[':
        return Kind::Array;
    case '{':
        return Kind::Object;
    case ',':
    case ']':
    case '}':
        fail("a value is missing");
        return Kind::Invalid;
    default:
        if (isControl(c)) {
            fail("a control character outside a string");
            return Kind::Invalid;
        }
        return Kind::Number;
    }
}

bool JsonReader::literal(const char *word, qsizetype size)
{
    if (!available(size) || std::memcmp(m_p, word, size_t(size)) != 0)
        return fail("illegal value");
    m_p += size;
    return true;
}

bool JsonReader::readNull()
{
    if (next() != Kind::Null)
        return fail("not null");
    return literal("null", 4);
}

bool JsonReader::readBool(bool *value)
{
    if (next() != Kind::Bool)
        return fail("not a boolean");
    const bool b = *m_p == 't';
    if (!(b ? literal("true", 4) : literal("false", 5)))
        return false;
    if (value)
        *value = b;
    return true;
}

bool JsonReader::readNumber(double *value)
{
    if (next() != Kind::Number)
        return fail("not a number");
    // Offsets from m_p, which stays on the number's first byte while more text is read.
    qsizetype i = 0;
    const auto at = [this, &i]() { return available(i + 1) ? m_p[i] : '\0'; };
    const auto skipDigits = [&]() {
        while (isDigit(at()))
            ++i;
    };
    if (at() == '-')
        ++i;
    const qsizetype digits = i;
    if (at() == '0')
        ++i;
    else
        skipDigits();
    const qsizetype digitsEnd = i;
    bool plain = true;
    if (at() == '.') {
        plain = false;
        ++i;
        skipDigits();
    }
    if (at() == 'e' || at() == 'E') {
        plain = false;
        ++i;
        if (at() == '+' || at() == '-')
            ++i;
        skipDigits();
    }
    if (m_error)
        return false;

    const char *const start = m_p;
    const char *const end = m_p + i;
    double d = 0;
    if (plain && digitsEnd > digits && digitsEnd - digits <= 18) {
        qint64 n = 0;
        for (const char *q = start + digits; q < start + digitsEnd; ++q)
            n = n * 10 + (*q - '0');
        d = double(*start == '-' ? -n : n);
    } else {
        // Correctly rounded, as Qt's own conversion is; "1." and ".5" pass, "-", "." and "1e" do not.
        const auto [stop, ec] = std::from_chars(start, end, d);
        if (ec != std::errc() || stop != end || !std::isfinite(d))
            return fail("illegal number");
        if (d == 0) {
            // A mantissa with a non-zero digit that rounds to zero is refused, like an overflow.
            for (const char *q = start; q < end && *q != 'e' && *q != 'E'; ++q) {
                if (*q >= '1' && *q <= '9')
                    return fail("illegal number");
            }
            d = 0; // no negative zero: a zero reads as the integer 0
        }
    }
    m_p = end;
    if (value)
        *value = d;
    return true;
}

bool JsonReader::readString(QString *value)
{
    if (next() != Kind::String)
        return fail("not a string");
    return parseString(value);
}

bool JsonReader::parseString(QString *value)
{
    // Offsets from m_p, which stays on the opening quote while more text is read.
    qsizetype i = 1;
    bool ascii = true;
    bool escapes = false;
    for (;;) {
        i = plainRunEnd(m_p + i, m_end) - m_p;
        if (!available(i + 1))
            return fail("unterminated string");
        const char c = m_p[i];
        if (c == '"')
            break;
        if (isControl(c))
            return fail(kRawControl, i);
        if (uchar(c) < 0x80 && c != '\\')
            continue; // more text came in
        if (c == '\\') {
            escapes = true;
            if (!available(i + 2))
                return fail("unterminated string");
            if (isControl(m_p[i + 1]))
                return fail(kRawControl, i + 1);
            if (m_p[i + 1] != 'u') {
                i += 2; // any byte but 'u' stands for itself after the escape, as in Qt
                continue;
            }
            if (!available(i + 6))
                return fail("invalid escape sequence", i);
            for (int k = 2; k < 6; ++k) {
                if (hexValue(m_p[i + k]) < 0)
                    return fail("invalid escape sequence", i);
            }
            i += 6;
            continue;
        }
        available(i + 4); // a sequence cut at the end of the text is caught below
        const int n = utf8Length(m_p + i, m_end);
        if (n == 0)
            return fail("invalid UTF-8 in a string", i);
        ascii = false;
        i += n;
    }
    const char *const start = m_p + 1;
    const char *const end = m_p + i; // the closing quote
    m_p = end + 1;
    if (!value)
        return true;
    if (ascii && !escapes) {
        *value = QLatin1StringView(start, end - start);
        return true;
    }

    // Decoded here rather than by QString::fromUtf8, which drops a leading byte order mark:
    // "\xef\xbb\xbfid" is not the key "id". At most one UTF-16 unit per byte; the text is
    // known to be well-formed by now.
    value->resize(end - start);
    char16_t *out = reinterpret_cast<char16_t *>(value->data());
    char16_t *const first = out;
    for (const char *p = start; p < end;) {
        const auto c = uchar(*p);
        if (c == '\\') {
            const char e = p[1];
            p += 2;
            switch (e) {
            case 'b': *out++ = 0x08; break;
            case 'f': *out++ = 0x0c; break;
            case 'n': *out++ = 0x0a; break;
            case 'r': *out++ = 0x0d; break;
            case 't': *out++ = 0x09; break;
            case 'u':
                // One UTF-16 unit each: "\ud800" alone stays a lone surrogate, a pair joins.
                *out++ = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
                p += 4;
                break;
            default: *out++ = uchar(e); break;
            }
        } else if (c < 0x80) {
            *out++ = c;
            ++p;
        } else {
            const int n = utf8Length(p, end);
            char32_t cp = n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
            for (int k = 1; k < n; ++k)
                cp = cp << 6 | (uchar(p[k]) & 0x3f);
            p += n;
            if (cp >= 0x10000) {
                *out++ = QChar::highSurrogate(cp);
                *out++ = QChar::lowSurrogate(cp);
            } else {
                *out++ = char16_t(cp);
            }
        }
    }
    value->resize(out - first);
    return true;
}

bool JsonReader::open(bool isObject)
{
    if (m_depth >= maxDepth)
        return fail("too deeply nested");
    ++m_depth;
    const std::uint64_t bit = std::uint64_t(1) << (m_depth & 63);
    if (isObject)
        m_objects[m_depth >> 6] |= bit;
    else
        m_objects[m_depth >> 6] &= ~bit;
    ++m_p;
    m_afterOpen = true;
    return true;
}

bool JsonReader::close()
{
    ++m_p;
    if (--m_depth == 0)
        m_rootDone = true;
    return false;
}

bool JsonReader::beginArray()
{
    if (next() != Kind::Array)
        return fail("not an array");
    return open(false);
}

bool JsonReader::beginObject()
{
    if (next() != Kind::Object)
        return fail("not an object");
    return open(true);
}

bool JsonReader::nextElement()
{
    if (m_error)
        return false;
    if (m_depth == 0 || isObjectAt(m_depth))
        return fail("not inside an array");
    if (!skipSpace())
        return fail("unterminated array");
    const char c = *m_p;
    if (std::exchange(m_afterOpen, false)) {
        if (c != ']')
            return true;
    } else if (c == ',') {
        ++m_p; // next() refuses what is not a value
        return true;
    } else if (c != ']') {
        return fail("missing comma");
    }
    return close();
}

bool JsonReader::nextMember(QStringView *key)
{
    if (m_error)
        return false;
    if (m_depth == 0 || !isObjectAt(m_depth))
        return fail("not inside an object");
    if (!skipSpace())
        return fail("unterminated object");
    if (std::exchange(m_afterOpen, false)) {
        if (*m_p == '}')
            return close();
    } else if (*m_p == '}') {
        return close();
    } else if (*m_p == ',') {
        ++m_p;
        if (!skipSpace())
            return fail("unterminated object");
        if (*m_p == '}')
            return fail("a member is missing after a comma");
    } else {
        return fail("missing comma");
    }
    if (*m_p != '"')
        return fail("a member name is not a string");
    if (!parseString(&m_key))
        return false;
    if (!skipSpace() || *m_p != ':')
        return fail("missing colon");
    ++m_p;
    *key = m_key;
    return true;
}

bool JsonReader::skipValue()
{
    const int base = m_depth;
    for (;;) {
        switch (next()) {
        case Kind::Null:
            readNull();
            break;
        case Kind::Bool:
            readBool(nullptr);
            break;
        case Kind::Number:
            readNumber(nullptr);
            break;
        case Kind::String:
            parseString(nullptr);
            break;
        case Kind::Array:
            open(false);
            break;
        case Kind::Object:
            open(true);
            break;
        case Kind::Invalid:
            return false;
        }
        // Leave the containers that have ended; stop at the next value inside, or once back out.
        for (;;) {
            if (m_error)
                return false;
            if (m_depth == base)
                return true;
            QStringView key;
            if (isObjectAt(m_depth) ? nextMember(&key) : nextElement())
                break;
        }
    }
}

bool JsonReader::atEnd()
{
    if (m_error)
        return false;
    if (!m_rootDone)
        return fail("the value is not complete");
    if (skipSpace())
        return fail("garbage at the end of the text");
    return true;
}
