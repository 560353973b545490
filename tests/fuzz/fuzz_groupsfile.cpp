// The groups-file reader takes whatever is on disk. Besides not crashing, whatever it
// accepts must survive a save and a second read unchanged, or a restart would lose data.
// It must also agree with a reader built on QJsonDocument: the same texts accepted as JSON
// (but for raw control characters in strings, which only Qt takes), the same files accepted,
// the same groups read; and reading from a device that hands the
// text over a few bytes at a time must give what reading it whole gives.
#include "Trickle.h"
#include "model/GroupsFile.h"
#include "model/JsonReader.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace reference {

// The reader as it was, on QJsonDocument: the one to agree with.

// Thrown inside the reader only, so that one bad value anywhere rejects the whole file.
struct DecodeError
{
    QString message;
};

[[noreturn]] void fail(const QString &path, const char *what)
{
    throw DecodeError{path + QLatin1String(": ") + QLatin1String(what)};
}

bool isPresent(const QJsonObject &o, const char *key)
{
    const auto it = o.constFind(QLatin1String(key));
    return it != o.constEnd() && !it->isNull();
}

QJsonValue required(const QJsonObject &o, const char *key, const QString &path)
{
    if (!isPresent(o, key))
        fail(path + u'.' + QLatin1String(key), "required key missing");
    return o.value(QLatin1String(key));
}

QString toString(const QJsonValue &v, const QString &path)
{
    if (!v.isString())
        fail(path, "not a string");
    return v.toString();
}

QJsonObject toObject(const QJsonValue &v, const QString &path)
{
    if (!v.isObject())
        fail(path, "not an object");
    return v.toObject();
}

QJsonArray toArray(const QJsonValue &v, const QString &path)
{
    if (!v.isArray())
        fail(path, "not an array");
    return v.toArray();
}

QStringList toStringList(const QJsonValue &v, const QString &path)
{
    QStringList out;
    const QJsonArray a = toArray(v, path);
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        out.append(toString(a[i], path + u'[' + QString::number(i) + u']'));
    return out;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the 36-character form is a UUID here; braces, URNs and short forms are not.
QUuid toUuid(const QJsonValue &v, const QString &path)
{
    const QString s = toString(v, path);
    bool ok = s.size() == 36;
    for (qsizetype i = 0; ok && i < s.size(); ++i)
        ok = (i == 8 || i == 13 || i == 18 || i == 23) ? s[i] == u'-' : isHex(s[i]);
    if (!ok)
        fail(path, "not a UUID");
    return QUuid::fromString(s);
}

quint32 toUInt32(const QJsonValue &v, const QString &path)
{
    if (!v.isDouble())
        fail(path, "not a number");
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 4294967295.0)
        fail(path, "not a whole number from 0 to 4294967295");
    return quint32(d);
}

bool toBool(const QJsonValue &v, const QString &path)
{
    if (!v.isBool())
        fail(path, "not a boolean");
    return v.toBool();
}

std::optional<QString> optionalString(const QJsonObject &o, const char *key, const QString &path)
{
    if (!isPresent(o, key))
        return std::nullopt;
    return toString(o.value(QLatin1String(key)), path + u'.' + QLatin1String(key));
}

Hotkey readHotkey(const QJsonValue &v, const QString &path)
{
    const QJsonObject o = toObject(v, path);
    Hotkey h;
    h.key = toString(required(o, "key", path), path + QLatin1String(".key"));
    h.keyCode = toUInt32(required(o, "keyCode", path), path + QLatin1String(".keyCode"));
    h.modifiers = toUInt32(required(o, "modifiers", path), path + QLatin1String(".modifiers"));
    return h;
}

std::optional<Hotkey> optionalHotkey(const QJsonObject &o, const char *key, const QString &path)
{
    if (!isPresent(o, key))
        return std::nullopt;
    return readHotkey(o.value(QLatin1String(key)), path + u'.' + QLatin1String(key));
}

ProfileLaunch readLaunch(const QJsonValue &v, const QString &path)
{
    const QJsonObject o = toObject(v, path);
    ProfileLaunch l;
    l.id = toUuid(required(o, "id", path), path + QLatin1String(".id"));
    l.profileDir = optionalString(o, "profileDir", path);
    l.profileName = optionalString(o, "profileName", path);
    l.urlList = toStringList(required(o, "urlList", path), path + QLatin1String(".urlList"));
    return l;
}

AppItem readApp(const QJsonValue &v, const QString &path)
{
    const QJsonObject o = toObject(v, path);
    AppItem a;
    if (isPresent(o, "uid"))
        a.uid = toUuid(o.value(QLatin1String("uid")), path + QLatin1String(".uid"));
    a.bundleID = toString(required(o, "bundleID", path), path + QLatin1String(".bundleID"));
    a.path = toString(required(o, "path", path), path + QLatin1String(".path"));
    a.name = toString(required(o, "name", path), path + QLatin1String(".name"));
    if (isPresent(o, "urlsOnlyOnLaunch"))
        a.urlsOnlyOnLaunch = toBool(o.value(QLatin1String("urlsOnlyOnLaunch")), path + QLatin1String(".urlsOnlyOnLaunch"));

    if (isPresent(o, "profileLaunches")) {
        const QString lp = path + QLatin1String(".profileLaunches");
        const QJsonArray launches = toArray(o.value(QLatin1String("profileLaunches")), lp);
        for (qsizetype i = 0; i < launches.size(); ++i)
            a.profileLaunches.append(readLaunch(launches[i], lp + u'[' + QString::number(i) + u']'));
    } else {
        // Files written before launches existed keep one profile and its URLs on the app.
        ProfileLaunch legacy;
        legacy.profileDir = optionalString(o, "profileDir", path);
        legacy.profileName = optionalString(o, "profileName", path);
        if (isPresent(o, "urlList"))
            legacy.urlList = toStringList(o.value(QLatin1String("urlList")), path + QLatin1String(".urlList"));
        else if (isPresent(o, "urlText"))
            legacy.urlList = splitUrlText(toString(o.value(QLatin1String("urlText")), path + QLatin1String(".urlText")));
        a.profileLaunches = {legacy};
    }
    a.normalizeLaunches();
    return a;
}

AppGroup readGroup(const QJsonValue &v, const QString &path)
{
    const QJsonObject o = toObject(v, path);
    AppGroup g;
    g.id = toUuid(required(o, "id", path), path + QLatin1String(".id"));
    g.name = toString(required(o, "name", path), path + QLatin1String(".name"));
    const QString ap = path + QLatin1String(".apps");
    const QJsonArray apps = toArray(required(o, "apps", path), ap);
    g.apps.reserve(apps.size());
    for (qsizetype i = 0; i < apps.size(); ++i)
        g.apps.append(readApp(apps[i], ap + u'[' + QString::number(i) + u']'));
    g.hotkey = optionalHotkey(o, "hotkey", path);
    g.hideHotkey = optionalHotkey(o, "hideHotkey", path);
    g.quitHotkey = optionalHotkey(o, "quitHotkey", path);
    return g;
}

std::optional<QList<AppGroup>> decode(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON at byte %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isArray()) {
        if (error)
            *error = QStringLiteral("the top level is not an array");
        return std::nullopt;
    }
    try {
        const QJsonArray array = doc.array();
        QList<AppGroup> groups;
        groups.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            groups.append(readGroup(array[i], u'[' + QString::number(i) + u']'));
        return groups;
    } catch (const DecodeError &e) {
        if (error)
            *error = e.message;
        return std::nullopt;
    }
}

} // namespace reference

namespace {

[[noreturn]] void failWith(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The reader refuses what Qt's takes in one case, as JSON demands: a raw control character
// (U+0000 to U+001F) inside a string, also right after a backslash. Exact for any text Qt takes.
bool hasRawControlInString(QByteArrayView text)
{
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = uchar(text[i]);
        if (!inString) {
            inString = c == '"';
        } else if (c < 0x20) {
            return true;
        } else if (c == '\\') {
            if (++i < text.size() && uchar(text[i]) < 0x20)
                return true;
        } else if (c == '"') {
            inString = false;
        }
    }
    return false;
}


// Groups equal field by field, except for the identifiers each reader makes up for records
// that have none in the text: two IDs the text does not mention count as equal.
struct SameGroups
{
    QByteArray text; // lower case

    bool sameId(const QUuid &a, const QUuid &b) const
    {
        const auto mentioned = [this](const QUuid &id) { return text.contains(id.toByteArray(QUuid::WithoutBraces)); };
        return a == b || (!mentioned(a) && !mentioned(b));
    }
    bool operator()(const ProfileLaunch &a, const ProfileLaunch &b) const
    {
        return sameId(a.id, b.id) && a.profileDir == b.profileDir && a.profileName == b.profileName && a.urlList == b.urlList;
    }
    bool operator()(const AppItem &a, const AppItem &b) const
    {
        return sameId(a.uid, b.uid) && a.bundleID == b.bundleID && a.path == b.path && a.name == b.name
            && a.urlsOnlyOnLaunch == b.urlsOnlyOnLaunch && same(a.profileLaunches, b.profileLaunches);
    }
    bool operator()(const AppGroup &a, const AppGroup &b) const
    {
        return sameId(a.id, b.id) && a.name == b.name && a.hotkey == b.hotkey && a.hideHotkey == b.hideHotkey
            && a.quitHotkey == b.quitHotkey && same(a.apps, b.apps);
    }
    template <typename T>
    bool same(const QList<T> &a, const QList<T> &b) const
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), *this);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    JsonReader json(bytes);
    const bool readerTakes = json.skipValue() && json.atEnd();
    QJsonParseError parseError;
    QJsonDocument::fromJson(bytes, &parseError);
    const bool rawControl = hasRawControlInString(bytes);
    if (readerTakes != (parseError.error == QJsonParseError::NoError && !rawControl)) {
        std::fprintf(stderr, "JSON reader: %s at %lld; QJsonDocument: %s\n", qPrintable(json.errorString()),
                     qlonglong(json.errorOffset()), qPrintable(parseError.errorString()));
        failWith("the JSON reader and QJsonDocument disagree");
    }

    QString error;
    const auto groups = GroupsFile::decode(bytes, &error);
    if (!groups && error.isEmpty())
        failWith("a refusal without a reason");

    // One difference is wanted: QJsonValue::toString() drops a byte order mark that starts a
    // string value (not a key), so a name starting with U+FEFF did not survive a save; the
    // reader keeps it. Texts holding the mark past their start are left out of the comparison.
    const SameGroups same{bytes.toLower()};
    if (rawControl && groups)
        failWith("a file with a raw control character in a string was taken");
    if (bytes.indexOf("\xef\xbb\xbf", 1) < 0 && !rawControl) {
        QString referenceError;
        const auto expected = reference::decode(bytes, &referenceError);
        if (groups.has_value() != expected.has_value()) {
            std::fprintf(stderr, "new: %s; reference: %s\n", qPrintable(error), qPrintable(referenceError));
            failWith("the reader and the reference reader disagree on the file");
        }
        if (groups && !same.same(*groups, *expected))
            failWith("the reader and the reference reader read different groups");
    }

    Trickle device(bytes, 1 + (size ? data[size - 1] % 13 : 0));
    QString streamError;
    const auto streamed = GroupsFile::read(&device, &streamError);
    if (streamed.has_value() != groups.has_value() || streamError != error)
        failWith("reading from a device differs from reading the bytes");
    if (streamed && !same.same(*streamed, *groups))
        failWith("reading from a device gives different groups");

    if (!groups)
        return 0;
    const QByteArray saved = GroupsFile::encode(*groups);
    const auto again = GroupsFile::decode(saved, &error);
    if (!again) {
        std::fprintf(stderr, "a saved file does not read back: %s\n", qPrintable(error));
        std::abort();
    }
    if (*again != *groups)
        failWith("a saved file reads back different");
    if (GroupsFile::encode(*again) != saved)
        failWith("a second save differs");
    QByteArray pieces;
    if (!GroupsFile::encode(*again, [&pieces](QByteArrayView piece) { pieces += piece; return true; }) || pieces != saved)
        failWith("the text in pieces differs from the text at once");
    return 0;
}
