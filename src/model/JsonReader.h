#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

class QIODevice;

/// A strict pull reader over UTF-8 JSON text, for files large enough that a document tree
/// costs more than the reading itself.
///
/// It takes and refuses the texts QJsonDocument::fromJson does (Qt 6.4), but for one thing:
/// the top value is an array or an object, at most 1024 of them nest, a byte order mark may
/// lead, strings are well-formed UTF-8, an unknown escape stands for the byte after the
/// backslash, "\uD800" gives a lone surrogate, and numbers may be written ".5" or "1." but
/// not "+1" or "01"; a number beyond a double, or one whose non-zero mantissa rounds to zero,
/// is refused. Unlike Qt's reader, and as JSON demands, a raw control character (U+0000 to
/// U+001F, NUL too) inside a string is refused; escaped ("\u0000", "\n") they are fine.
///
/// The first error stops the reader: every later call fails, and errorString() says what
/// was wrong and errorOffset() at which byte. next() tells what kind of value is ahead; read
/// it with the matching read*(), with skipValue(), or with beginArray() and nextElement() or
/// beginObject() and nextMember(), consuming each element or member value before the next
/// call. atEnd() confirms that nothing but white space follows the top value.
class JsonReader
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object, Invalid };

    /// Reads `json`, which must outlive the reader.
    explicit JsonReader(QByteArrayView json);
    /// Reads from `device` as it goes, about `chunkSize` bytes at a time, holding only the
    /// value being read and what was read ahead, never the whole text.
    explicit JsonReader(QIODevice *device, qsizetype chunkSize = 64 * 1024);

    /// What starts at the next non-space byte; Invalid after an error or where no value can start.
    Kind next();

    bool readNull();
    bool readBool(bool *value);
    /// The number as a double; `value` may be null to check the number only.
    bool readNumber(double *value);
    /// Replaces `value` with the string, reusing its storage when it is large enough.
    bool readString(QString *value);
    /// Reads over the value ahead, however deep, checking it as strictly as the rest.
    bool skipValue();

    /// Enters the array ahead; nextElement() then says whether an element follows.
    bool beginArray();
    /// True when an element is ahead; false at the end of the array (consumed) or on an error.
    bool nextElement();
    /// Enters the object ahead; nextMember() then reads each key.
    bool beginObject();
    /// True with the key when a member's value is ahead; false at the end of the object
    /// (consumed) or on an error. The key stays valid until the next call.
    bool nextMember(QStringView *key);

    /// True when the top value has been read and only white space follows.
    bool atEnd();

    bool hasError() const { return m_error != nullptr; }
    /// What went wrong, in a few words, or an empty string.
    QString errorString() const;
    /// The byte of the text at which the error was found, or -1.
    qsizetype errorOffset() const { return m_errorAt; }

    static constexpr int maxDepth = 1024;

private:
    bool fail(const char *what);
    bool fail(const char *what, qsizetype offsetFromP);
    bool available(qsizetype n) { return m_end - m_p >= n || readMore(n); }
    bool readMore(qsizetype n);
    // False at the end of the text. Most calls find no space at all, so that case stays inline.
    bool skipSpace() { return (m_p < m_end && uchar(*m_p) > ' ') || skipSpaceRun(); }
    bool skipSpaceRun();
    bool literal(const char *word, qsizetype size);
    bool open(bool isObject);
    bool close(); // past ']' or '}'; false, for nextElement() and nextMember()
    bool parseString(QString *value);
    bool isObjectAt(int depth) const { return m_objects[depth >> 6] >> (depth & 63) & 1; }

    // The bytes at hand are [m_p, m_end); with a device, those before m_p may be dropped.
    const char *m_begin = nullptr;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    qsizetype m_offset = 0; // of m_begin in the text
    QIODevice *m_device = nullptr;
    qsizetype m_chunkSize = 0;
    QByteArray m_buffer;
    bool m_deviceDone = false;

    const char *m_error = nullptr;
    qsizetype m_errorAt = -1;
    int m_depth = 0;
    bool m_afterOpen = false; // just past '[' or '{': no comma expected
    bool m_rootDone = false;
    QString m_key;
    std::uint64_t m_objects[maxDepth / 64 + 1] = {}; // bit d: the container at depth d is an object
};
