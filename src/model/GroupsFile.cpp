/*
 * Turns JSON text into the list of groups and back. Reading goes down from GroupsReader::read()
 * through groups, apps, launches and shortcuts; their objects collect members into Field slots in
 * whatever order they come and judge them only once the object has ended. A wrong value travels up
 * as text with its path, while a syntax error stays in the one shared JsonReader and is reported
 * by read(). A method that meets a wrong value must still read over it, or the members after it
 * would be read out of step. Writing walks the same records through a Writer, whose callers must
 * give the keys in sorted order.
 */
#include "model/GroupsFile.h"

#include "model/JsonReader.h"

#include <QIODevice>
#include <QSet>

#include <cmath>
#include <cstring>

namespace {

using Kind = JsonReader::Kind;

// Where a value sits in the file, for error messages only: paths are built on the stack and
// turned into text only when something is wrong.
struct Path
{
    const Path *parent = nullptr;
    const char *key = nullptr; // a member's name, or else the element at `index`
    qsizetype index = 0;

    // The child keeps a pointer to this Path, so the parent must outlive it. The temporaries made
    // in calls such as readUuid(uid, path.member("uid")) live until that call returns, which is
    // long enough.
    Path member(const char *name) const { return {this, name, 0}; }
    Path element(qsizetype i) const { return {this, nullptr, i}; }

    // The recursion puts the outermost step first: the uid of the third app in the first group
    // gives "[0].apps[2].uid".
    QString toString() const
    {
        QString text = parent ? parent->toString() : QString();
        if (key)
            text += u'.' + QLatin1String(key);
        else
            text += u'[' + QString::number(index) + u']';
        return text;
    }
    QString error(const char *what) const { return toString() + QLatin1String(": ") + QLatin1String(what); }
};

// One key's value as last seen in its object. A later duplicate replaces an earlier one, as
// JSON objects behave elsewhere, so a wrong value is an error only if nothing replaces it.
template <typename T>
struct Field
{
    // Wrong is kept apart from Absent because a bad value of an optional key still rejects the
    // file, while a missing one does not.
    enum State : quint8 { Absent, Null, Set, Wrong };
    State state = Absent;
    T value{};
    QString error;

    bool present() const { return state == Set || state == Wrong; } // null reads as absent
    void set(T v)
    {
        // An error text left by an earlier duplicate may stay behind; take() goes by the state and
        // does not look at it.
        value = std::move(v);
        state = Set;
    }
    void wrong(QString message)
    {
        error = std::move(message);
        state = Wrong;
    }
};

// Moves the value or the error out, so a field can be taken only once. Callers check present()
// first: for an absent or null field this would return true and hand over whatever `value` holds.
template <typename T>
bool take(Field<T> &f, T *out, QString *error)
{
    if (f.state == Field<T>::Wrong) {
        *error = std::move(f.error);
        return false;
    }
    *out = std::move(f.value);
    return true;
}

// An explicit null counts as missing too: "name": null in the first group gives "[0].name:
// required key missing".
template <typename T>
bool required(Field<T> &f, const Path &path, const char *key, T *out, QString *error)
{
    if (!f.present()) {
        *error = path.member(key).error("required key missing");
        return false;
    }
    return take(f, out, error);
}

// Leaves *out untouched and succeeds when the key is absent or null; only a wrong value fails.
template <typename T>
bool optional(Field<T> &f, std::optional<T> *out, QString *error)
{
    if (!f.present())
        return true;
    T value;
    if (!take(f, &value, error))
        return false;
    *out = std::move(value);
    return true;
}

// One list serves all kinds of object, so a key that belongs to another kind, such as "apps"
// inside an app, falls into the default branch of that switch and is skipped. Keys inside a saved
// place are compared in readPlace() and readRect() instead.
enum class Key {
    unknown, apps, bundleID, hideHotkey, hotkey, id, key, keyCode, modifiers, name, path,
    profileDir, profileLaunches, profileName, quitHotkey, uid, urlList, urlText, urlsOnlyOnLaunch,
    places,
};

Key keyOf(QStringView text)
{
    static constexpr struct {
        const char *name;
        Key key;
    } keys[] = {
        {"apps", Key::apps}, {"bundleID", Key::bundleID}, {"hideHotkey", Key::hideHotkey},
        {"hotkey", Key::hotkey}, {"id", Key::id}, {"key", Key::key}, {"keyCode", Key::keyCode},
        {"modifiers", Key::modifiers}, {"name", Key::name}, {"path", Key::path},
        {"profileDir", Key::profileDir}, {"profileLaunches", Key::profileLaunches},
        {"profileName", Key::profileName}, {"quitHotkey", Key::quitHotkey}, {"uid", Key::uid},
        {"urlList", Key::urlList}, {"urlText", Key::urlText}, {"urlsOnlyOnLaunch", Key::urlsOnlyOnLaunch},
        {"places", Key::places},
    };
    for (const auto &entry : keys) {
        qsizetype i = 0;
        while (i < text.size() && entry.name[i] && text[i] == QLatin1Char(entry.name[i]))
            ++i;
        // Both texts must end together. For "keyCode" the entry "key" stops at i = 3 with text
        // left over, so the search goes on to the longer entry.
        if (i == text.size() && !entry.name[i])
            return entry.key;
    }
    return Key::unknown;
}

// Only the 36-character form is a UUID here; braces, URNs and short forms are not.
std::optional<QUuid> uuidFromText(QStringView text)
{
    struct Hex
    {
        // Explicitly signed, because plain char is unsigned on some platforms and the -1 that
        // marks a bad digit would be lost.
        signed char value[128] = {};
        constexpr Hex()
        {
            for (int c = 0; c < 128; ++c)
                value[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        }
    };
    static constexpr Hex hex;
    static constexpr int dashes[] = {8, 13, 18, 23};
    // Where each byte's first digit stands, with the dashes stepped over: byte 4 starts at 9,
    // since position 8 holds a dash.
    static constexpr int digits[] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34}; // two per byte

    // The exact length makes all the fixed positions below valid; the last one read is 35.
    if (text.size() != 36)
        return std::nullopt;
    const char16_t *s = text.utf16();
    for (int i : dashes) {
        if (s[i] != u'-')
            return std::nullopt;
    }
    uchar b[16];
    int bad = 0;
    for (int k = 0; k < 16; ++k) {
        const char16_t hi = s[digits[k]], lo = s[digits[k] + 1];
        // The bound keeps characters from 128 up, such as full-width digits, from indexing past
        // the table.
        const int h = hi < 128 ? hex.value[hi] : -1;
        const int l = lo < 128 ? hex.value[lo] : -1;
        // Digits are 0 to 15 and cannot set the sign bit, while a single -1 sets it for good, so
        // one test after the loop covers all 32 digits. Until that test has passed, b may hold
        // nonsense.
        bad |= h | l; // negative when either is not a hex digit
        b[k] = uchar(h << 4 | (l & 15));
    }
    if (bad < 0)
        return std::nullopt;
    // The bytes are joined with the highest first, so a text that starts with "0A0B0C0D" gives
    // 0x0A0B0C0D as the first part whatever the machine's byte order.
    return QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | b[3], ushort(b[4] << 8 | b[5]),
                 ushort(b[6] << 8 | b[7]), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// Reads the groups straight off the JSON text into records. Any wrong value anywhere rejects
// the whole file; the text is still read to its end, so that a syntax error after a wrong
// value is the one reported, as a document reader would.
class GroupsReader
{
public:
    explicit GroupsReader(QByteArrayView json) : m_json(json) {}
    explicit GroupsReader(QIODevice *device) : m_json(device) {}

    // Works once per reader, since m_json moves through the text and is not set back.
    std::optional<QList<AppGroup>> read(QString *error)
    {
        QList<AppGroup> groups;
        QString wrong;
        bool failed = false;
        if (m_json.next() == Kind::Object) {
            // Only a well-formed object with nothing after it gets this message; a broken one
            // falls through to the syntax error below.
            if (m_json.skipValue() && m_json.atEnd()) {
                *error = QStringLiteral("the top level is not an array");
                return std::nullopt;
            }
        } else if (m_json.beginArray()) {
            for (qsizetype i = 0; m_json.nextElement(); ++i) {
                // The first wrong group decides the message; the groups after it are read over
                // without being decoded.
                if (failed) {
                    m_json.skipValue();
                    continue;
                }
                if (auto group = readGroup(Path{nullptr, nullptr, i}, &wrong))
                    groups.append(std::move(*group));
                else
                    failed = true;
            }
        }
        // Must come before the test of `failed`: a group that stopped at a syntax error returns
        // nothing and leaves `wrong` empty, so its message has to come from the reader. Text after
        // the closing bracket is refused here as well.
        if (!m_json.atEnd()) {
            *error = QStringLiteral("not JSON at byte %1: %2").arg(m_json.errorOffset()).arg(m_json.errorString());
            return std::nullopt;
        }
        if (failed) {
            *error = wrong;
            return std::nullopt;
        }
        return groups;
    }

private:
    // False with the error when the value ahead is not an object; it is then read over.
    bool beginObject(const Path &path, QString *error)
    {
        const Kind kind = m_json.next();
        if (kind == Kind::Object)
            return m_json.beginObject();
        // For Invalid the error stays empty on purpose, because the reader holds the syntax error
        // and read() reports that one.
        if (kind != Kind::Invalid) {
            m_json.skipValue();
            *error = path.error("not an object");
        }
        return false;
    }

    // Reads a null into `f` and returns true, or returns false for any other value.
    template <typename T>
    bool readNull(Field<T> &f)
    {
        if (m_json.next() != Kind::Null)
            return false;
        m_json.readNull();
        // Replaces what an earlier duplicate left, even a wrong value: a shortcut given first as
        // an object and then as null ends up as no shortcut.
        f.state = Field<T>::Null;
        return true;
    }

    // Reads over a value of the wrong kind and marks `f` wrong.
    template <typename T>
    void wrongKind(Field<T> &f, const Path &path, const char *what)
    {
        // Broken text is no wrong kind: the field is left as it is, and the object's own
        // hasError() check rejects it.
        if (m_json.next() == Kind::Invalid)
            return;
        m_json.skipValue();
        f.wrong(path.error(what));
    }

    // True when a value of `kind` is next, to be read into `f`; null and a value of another
    // kind are dealt with here.
    template <typename T>
    bool expect(Field<T> &f, const Path &path, Kind kind, const char *wrong)
    {
        // Null is tried first, so it does not count as a wrong kind. When a string is expected,
        // null gives Null and 5 gives Wrong; both are read over, and false tells the caller that
        // nothing is left to read.
        if (readNull(f))
            return false;
        if (m_json.next() == kind)
            return true;
        wrongKind(f, path, wrong);
        return false;
    }

    // Takes an array that turned out wrong to its closing bracket, so that the enclosing object
    // can go on with its next member.
    void skipRest()
    {
        while (m_json.nextElement())
            m_json.skipValue();
    }

    void readString(Field<QString> &f, const Path &path)
    {
        if (!expect(f, path, Kind::String, "not a string"))
            return;
        // Reads straight into the field, with no shared copy. The state changes only on success;
        // after a failure the caller's hasError() check rejects the object.
        if (m_json.readString(&f.value))
            f.state = Field<QString>::Set;
    }

    void readUuid(Field<QUuid> &f, const Path &path)
    {
        if (!expect(f, path, Kind::String, "not a string"))
            return;
        if (!m_json.readString(&m_scratch))
            return;
        if (const auto id = uuidFromText(m_scratch))
            f.set(*id);
        else
            f.wrong(path.error("not a UUID"));
    }

    // For the texts that recur from group to group (an app's identifier, path and name, a
    // profile): equal ones share one copy, as QString copies do.
    void readSharedString(Field<QString> &f, const Path &path)
    {
        if (!expect(f, path, Kind::String, "not a string"))
            return;
        if (!m_json.readString(&m_scratch))
            return;
        auto it = m_shared.constFind(m_scratch);
        // A real copy of the characters, not a copy of the QString: that would share storage with
        // m_scratch, which then could not be reused for the next read.
        if (it == m_shared.constEnd())
            it = m_shared.insert(QString(m_scratch.constData(), m_scratch.size()));
        f.set(*it);
    }

    void readUInt32(Field<quint32> &f, const Path &path)
    {
        if (!expect(f, path, Kind::Number, "not a number"))
            return;
        double d = 0;
        if (!m_json.readNumber(&d))
            return;
        // Tested before the cast, because converting a double outside the target's range is
        // undefined. 3.0 passes; 1.5, -1 and 4294967296 do not.
        if (d != std::floor(d) || d < 0 || d > 4294967295.0)
            f.wrong(path.error("not a whole number from 0 to 4294967295"));
        else
            f.set(quint32(d));
    }

    void readBool(Field<bool> &f, const Path &path)
    {
        if (!expect(f, path, Kind::Bool, "not a boolean"))
            return;
        if (m_json.readBool(&f.value))
            f.state = Field<bool>::Set;
    }

    void readStringList(Field<QStringList> &f, const Path &path)
    {
        if (!expect(f, path, Kind::Array, "not an array"))
            return;
        // Collected apart from the field, so that a list which turns out wrong halfway leaves no
        // partial value in it.
        QStringList list;
        m_json.beginArray();
        for (qsizetype i = 0; m_json.nextElement(); ++i) {
            if (m_json.next() != Kind::String) {
                // Calls wrongKind() directly, so a null element is an error here although a null
                // member is not: ["a", null] fails at element 1.
                wrongKind(f, path.element(i), "not a string");
                return skipRest();
            }
            QString text;
            m_json.readString(&text);
            list.append(std::move(text));
        }
        f.set(std::move(list));
    }

    // A list of objects, each read by `readItem`; the first wrong one makes the list wrong.
    template <typename T, typename ReadItem>
    void readList(Field<QList<T>> &f, const Path &path, ReadItem readItem)
    {
        if (!expect(f, path, Kind::Array, "not an array"))
            return;
        QList<T> list;
        m_json.beginArray();
        for (qsizetype i = 0; m_json.nextElement(); ++i) {
            QString error;
            // `readItem` is a member function, readApp or readLaunch, which lets both lists share
            // this loop. It has read its object to the end even when it fails, so skipRest() goes
            // on with the next element.
            std::optional<T> item = (this->*readItem)(path.element(i), &error);
            if (!item) {
                // After a syntax error this text is empty, which does no harm: the enclosing
                // object checks hasError() before it looks at its fields.
                f.wrong(error);
                return skipRest();
            }
            list.append(std::move(*item));
        }
        list.squeeze(); // the records stay for as long as the program runs
        f.set(std::move(list));
    }

    // A saved layout is a convenience that a later version may write differently: places that
    // do not read as this version writes them are left out, never a reason to reject the file.
    void readPlaces(Field<QList<WindowPlace>> &f)
    {
        // A null or another kind is read over and the field left alone, so this field is never
        // Wrong, and a readable list from an earlier duplicate stays.
        if (m_json.next() != Kind::Array) {
            m_json.skipValue();
            return;
        }
        QList<WindowPlace> list;
        // One unreadable place drops the whole list, not just itself; the places after it are only
        // read over to reach the end of the array.
        bool readable = true;
        m_json.beginArray();
        while (m_json.nextElement()) {
            if (!readable) {
                m_json.skipValue();
                continue;
            }
            if (auto place = readPlace())
                list.append(std::move(*place));
            else
                readable = false;
        }
        if (readable && !m_json.hasError())
            f.set(std::move(list));
    }

    std::optional<WindowPlace> readPlace()
    {
        if (m_json.next() != Kind::Object) {
            m_json.skipValue();
            return std::nullopt;
        }
        m_json.beginObject();
        WindowPlace p;
        bool readable = true, framed = false;
        QStringView key;
        while (m_json.nextMember(&key)) {
            if (key == u"output") {
                // The read stands before && so that it happens even when `readable` is already
                // false. The other way round, the value would stay unread and the next member
                // would be looked for in the wrong spot.
                readable = readPlainString(&p.output) && readable;
            } else if (key == u"desktop") {
                readable = readPlainString(&p.desktop) && readable;
            } else if (key == u"frame") {
                framed = readRect(&p.frame);
                readable = framed && readable;
            } else if (key == u"outputArea") {
                readable = readRect(&p.outputArea) && readable;
            } else if (key == u"maximized") {
                readable = readPlainBool(&p.maximized) && readable;
            } else if (key == u"fullscreen") {
                readable = readPlainBool(&p.fullscreen) && readable;
            } else {
                m_json.skipValue();
            }
        }
        // Only the frame has to be there; other missing members keep the defaults of WindowPlace.
        // Unlike in a Field, a wrong value is not made good by a later duplicate.
        if (!readable || !framed)
            return std::nullopt;
        return p;
    }

    // Unlike expect(), this has no path or message to give, and null is unreadable like any other
    // kind.
    bool readPlainString(QString *out)
    {
        if (m_json.next() != Kind::String) {
            m_json.skipValue();
            return false;
        }
        return m_json.readString(out);
    }

    bool readPlainBool(bool *out)
    {
        if (m_json.next() != Kind::Bool) {
            m_json.skipValue();
            return false;
        }
        return m_json.readBool(out);
    }

    bool readInt(int *out, int least)
    {
        double d = 0;
        if (m_json.next() != Kind::Number) {
            m_json.skipValue();
            return false;
        }
        // The limits also keep the cast to int in range. With least = 0, 1920 passes while 1920.5
        // and -1 fail.
        if (!m_json.readNumber(&d) || d != std::floor(d) || d < least || d > 1e6)
            return false;
        *out = int(d);
        return true;
    }

    bool readRect(QRect *out)
    {
        if (m_json.next() != Kind::Object) {
            m_json.skipValue();
            return false;
        }
        m_json.beginObject();
        int v[4] = {};
        bool seen[4] = {}, readable = true;
        QStringView key;
        while (m_json.nextMember(&key)) {
            // The numbers follow the argument order of QRect, so v can be handed over as it
            // stands.
            const int i = key == u"x" ? 0 : key == u"y" ? 1 : key == u"width" ? 2 : key == u"height" ? 3 : -1;
            if (i < 0) {
                m_json.skipValue();
                continue;
            }
            // Only x and y may be negative, as for a window on a screen to the left of or above
            // the origin. A repeated key makes the rectangle unreadable: a second "x" finds
            // seen[0] true, which turns it and `readable` false.
            seen[i] = readInt(&v[i], i < 2 ? -1000000 : 0) && !seen[i];
            readable = seen[i] && readable;
        }
        if (!readable || !seen[0] || !seen[1] || !seen[2] || !seen[3])
            return false;
        *out = QRect(v[0], v[1], v[2], v[3]);
        return true;
    }

    void readHotkeyField(Field<Hotkey> &f, const Path &path)
    {
        // expect() is not used because readHotkey() checks for the object itself; null has to be
        // caught before that.
        if (readNull(f))
            return;
        QString error;
        if (auto hotkey = readHotkey(path, &error))
            f.set(std::move(*hotkey));
        else
            f.wrong(error);
    }

    std::optional<Hotkey> readHotkey(const Path &path, QString *error)
    {
        if (!beginObject(path, error))
            return std::nullopt;
        Field<QString> key;
        Field<quint32> keyCode, modifiers;
        QStringView name;
        while (m_json.nextMember(&name)) {
            switch (keyOf(name)) {
            case Key::key: readSharedString(key, path.member("key")); break;
            case Key::keyCode: readUInt32(keyCode, path.member("keyCode")); break;
            case Key::modifiers: readUInt32(modifiers, path.member("modifiers")); break;
            default: m_json.skipValue();
            }
        }
        Hotkey h;
        // hasError() comes first, since after a syntax error the fields are incomplete and a
        // "required key missing" would mislead. The order of the rest decides the message: with
        // key and modifiers both missing, key is named.
        if (m_json.hasError() || !required(key, path, "key", &h.key, error)
            || !required(keyCode, path, "keyCode", &h.keyCode, error)
            || !required(modifiers, path, "modifiers", &h.modifiers, error))
            return std::nullopt;
        return h;
    }

    std::optional<ProfileLaunch> readLaunch(const Path &path, QString *error)
    {
        if (!beginObject(path, error))
            return std::nullopt;
        Field<QUuid> id;
        Field<QString> profileDir, profileName;
        Field<QStringList> urlList;
        QStringView name;
        while (m_json.nextMember(&name)) {
            switch (keyOf(name)) {
            case Key::id: readUuid(id, path.member("id")); break;
            case Key::profileDir: readSharedString(profileDir, path.member("profileDir")); break;
            case Key::profileName: readSharedString(profileName, path.member("profileName")); break;
            case Key::urlList: readStringList(urlList, path.member("urlList")); break;
            default: m_json.skipValue();
            }
        }
        // The explicit null id keeps any default initializer of that member from running; the real
        // id comes from the file and, unlike an app's uid, must be there.
        ProfileLaunch l{.id = QUuid()};
        if (m_json.hasError() || !required(id, path, "id", &l.id, error)
            || !optional(profileDir, &l.profileDir, error) || !optional(profileName, &l.profileName, error)
            || !required(urlList, path, "urlList", &l.urlList, error))
            return std::nullopt;
        return l;
    }

    std::optional<AppItem> readApp(const Path &path, QString *error)
    {
        if (!beginObject(path, error))
            return std::nullopt;
        // The older keys are collected next to profileLaunches because members come in any order;
        // which of the two forms counts is settled after the object has ended.
        Field<QUuid> uid;
        Field<QString> bundleID, appPath, name, profileDir, profileName, urlText;
        Field<bool> urlsOnlyOnLaunch;
        Field<QList<ProfileLaunch>> launches;
        Field<QStringList> urlList;
        Field<QList<WindowPlace>> places;
        QStringView key;
        while (m_json.nextMember(&key)) {
            switch (keyOf(key)) {
            case Key::places: readPlaces(places); break;
            case Key::uid: readUuid(uid, path.member("uid")); break;
            case Key::bundleID: readSharedString(bundleID, path.member("bundleID")); break;
            case Key::path: readSharedString(appPath, path.member("path")); break;
            case Key::name: readSharedString(name, path.member("name")); break;
            case Key::urlsOnlyOnLaunch: readBool(urlsOnlyOnLaunch, path.member("urlsOnlyOnLaunch")); break;
            case Key::profileLaunches:
                readList(launches, path.member("profileLaunches"), &GroupsReader::readLaunch);
                break;
            case Key::profileDir: readSharedString(profileDir, path.member("profileDir")); break;
            case Key::profileName: readSharedString(profileName, path.member("profileName")); break;
            case Key::urlList: readStringList(urlList, path.member("urlList")); break;
            case Key::urlText: readString(urlText, path.member("urlText")); break;
            default: m_json.skipValue();
            }
        }
        if (m_json.hasError())
            return std::nullopt;

        AppItem a{.uid = QUuid()};
        if (uid.present()) {
            if (!take(uid, &a.uid, error))
                return std::nullopt;
        } else {
            // An app without a uid gets a random one, so reading the same file twice gives
            // different uids until the groups have been saved. A uid that is there but malformed
            // still rejects the file.
            a.uid = QUuid::createUuid();
        }
        if (!required(bundleID, path, "bundleID", &a.bundleID, error) || !required(appPath, path, "path", &a.path, error)
            || !required(name, path, "name", &a.name, error))
            return std::nullopt;
        // Without the key, the default of AppItem stands.
        if (urlsOnlyOnLaunch.present() && !take(urlsOnlyOnLaunch, &a.urlsOnlyOnLaunch, error))
            return std::nullopt;
        if (places.present())
            a.places = std::move(places.value);
        // Once profileLaunches is there, even as an empty list, the older keys are ignored, wrong
        // values included.
        if (launches.present()) {
            if (!take(launches, &a.profileLaunches, error))
                return std::nullopt;
        } else {
            // Files written before launches existed keep one profile and its URLs on the app.
            ProfileLaunch legacy;
            if (!optional(profileDir, &legacy.profileDir, error) || !optional(profileName, &legacy.profileName, error))
                return std::nullopt;
            // The list wins when both are there; `urlText` is looked at only without it. With
            // neither, the launch has no URLs from the file.
            if (urlList.present()) {
                if (!take(urlList, &legacy.urlList, error))
                    return std::nullopt;
            } else if (urlText.present()) {
                QString text;
                if (!take(urlText, &text, error))
                    return std::nullopt;
                legacy.urlList = splitUrlText(text);
            }
            a.profileLaunches = {legacy};
        }
        // Runs for both forms, so it has to stay after the launches are set.
        a.normalizeLaunches();
        return a;
    }

    std::optional<AppGroup> readGroup(const Path &path, QString *error)
    {
        if (!beginObject(path, error))
            return std::nullopt;
        Field<QUuid> id;
        Field<QString> name;
        Field<QList<AppItem>> apps;
        Field<Hotkey> hotkey, hideHotkey, quitHotkey;
        QStringView key;
        while (m_json.nextMember(&key)) {
            switch (keyOf(key)) {
            case Key::id: readUuid(id, path.member("id")); break;
            case Key::name: readString(name, path.member("name")); break;
            case Key::apps: readList(apps, path.member("apps"), &GroupsReader::readApp); break;
            case Key::hotkey: readHotkeyField(hotkey, path.member("hotkey")); break;
            case Key::hideHotkey: readHotkeyField(hideHotkey, path.member("hideHotkey")); break;
            case Key::quitHotkey: readHotkeyField(quitHotkey, path.member("quitHotkey")); break;
            default: m_json.skipValue();
            }
        }
        AppGroup g{.id = QUuid()};
        // A group without an id is an error, while an app without a uid is not. Each of the three
        // shortcuts may be missing or null and then stays unset.
        if (m_json.hasError() || !required(id, path, "id", &g.id, error) || !required(name, path, "name", &g.name, error)
            || !required(apps, path, "apps", &g.apps, error) || !optional(hotkey, &g.hotkey, error)
            || !optional(hideHotkey, &g.hideHotkey, error) || !optional(quitHotkey, &g.quitHotkey, error))
            return std::nullopt;
        return g;
    }

    JsonReader m_json;
    QString m_scratch; // read into the same storage each time
    // Needed only while reading: the records hold their own references to the shared texts and
    // outlive this set.
    QSet<QString> m_shared;
};

// The file is written directly rather than through QJsonDocument, which spends most of a
// large save growing its buffer: keys go out in sorted order by construction, into one
// buffer written through a pointer.
class Writer
{
public:
    using Sink = std::function<bool(QByteArrayView)>;

    // Without a sink the buffer grows to hold the whole text; with one it is handed over
    // whenever it is full.
    explicit Writer(qsizetype size, const Sink *sink = nullptr) : m_sink(sink)
    {
        m_out.resize(size); // not written yet, so not yet touched either
        m_p = m_out.data();
        m_end = m_p + m_out.size();
    }
    // For a Writer without a sink: with one, only the text since the last flush would come back.
    // Write nothing after this, because m_p still points into the storage that was moved away.
    QByteArray take()
    {
        m_out.resize(m_p - m_out.constData());
        return std::move(m_out);
    }
    bool finish()
    {
        // Hands over the last, partly filled buffer, which no reserve() would send. The result
        // also covers sink calls that failed earlier.
        flush();
        return !m_failed;
    }

    void open(char bracket)
    {
        put(bracket);
        m_first = true;
        ++m_depth;
    }
    void close(char bracket)
    {
        // Lowered before the newline, so that the closing bracket lines up with the line that
        // opened it.
        --m_depth;
        // When nothing was written since open(), the brackets stay together: an empty list comes
        // out as [] on one line.
        if (!m_first)
            newline();
        put(bracket);
        // The container just closed was itself an element of the outer one, so what follows there
        // needs a comma. This is why a single flag serves all depths.
        m_first = false;
    }
    void key(const char *name)
    {
        element();
        const auto n = qsizetype(std::strlen(name));
        // The 4 covers two quotes, the colon and the space. The name is copied without escaping,
        // so it must be plain ASCII without quotes or backslashes.
        reserve(n + 4);
        *m_p++ = '"';
        std::memcpy(m_p, name, size_t(n));
        m_p += n;
        std::memcpy(m_p, "\": ", 3);
        m_p += 3;
    }
    // Starts an array element with its comma and line break; key() does this itself for members. A
    // value in an array needs this call first, a value after a key must not have it.
    void element()
    {
        if (!m_first)
            put(',');
        newline();
        m_first = false;
    }
    void value(const QString &text)
    {
        static const char hex[] = "0123456789abcdef";
        const qsizetype n = text.size();
        reserve(6 * n + 2); // "\uXXXX" is the longest form of one UTF-16 unit
        // With room for the longest form reserved, the loop writes through this copy without
        // checks. Nothing that uses m_p, such as put() or reserve(), may be called before p is
        // stored back at the end.
        char *p = m_p;
        const auto escape = [&p](char16_t u) {
            *p++ = '\\';
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *p++ = hex[(u >> shift) & 15];
        };
        const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
        *p++ = '"';
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
                *p++ = char(u);
            } else if (u < 0x80) {
                *p++ = '\\';
                switch (u) {
                case '"': *p++ = '"'; break;
                case '\\': *p++ = '\\'; break;
                case '\n': *p++ = 'n'; break;
                case '\r': *p++ = 'r'; break;
                case '\t': *p++ = 't'; break;
                case '\b': *p++ = 'b'; break;
                case '\f': *p++ = 'f'; break;
                default: --p; escape(u);
                }
            } else if (u < 0x800) {
                *p++ = char(0xc0 | u >> 6);
                *p++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                // Takes the low half along by moving i on. The pair D83D DE00 is U+1F600 and goes
                // out as the bytes F0 9F 98 80.
                const char32_t c = QChar::surrogateToUcs4(u, s[++i]);
                *p++ = char(0xf0 | c >> 18);
                *p++ = char(0x80 | (c >> 12 & 0x3f));
                *p++ = char(0x80 | (c >> 6 & 0x3f));
                *p++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isSurrogate(u)) {
                escape(u); // a lone surrogate has no UTF-8 form; the reader takes it back as is
            } else {
                *p++ = char(0xe0 | u >> 12);
                *p++ = char(0x80 | (u >> 6 & 0x3f));
                *p++ = char(0x80 | (u & 0x3f));
            }
        }
        *p++ = '"';
        m_p = p;
    }
    void endLine() { put('\n'); }
    void value(quint32 n)
    {
        // Ten digits hold the largest value, 4294967295. They are found from the last to the first
        // and written out backwards; the do loop makes 0 come out as one digit.
        char digits[10];
        int count = 0;
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n);
        reserve(count);
        while (count)
            *m_p++ = digits[--count];
    }
    void value(int n)
    {
        if (n < 0) {
            put('-');
            // Widened before the sign is changed, because -2147483648 has no positive counterpart
            // in int; 2147483648 does fit quint32.
            value(quint32(-qint64(n)));
        } else {
            value(quint32(n));
        }
    }
    // Texts have to be passed as QString: a bare string literal would convert to bool and choose
    // this overload.
    void value(bool b)
    {
        if (b)
            raw("true", 4);
        else
            raw("false", 5);
    }
    void value(const QUuid &id)
    {
        // As QUuid::toString(QUuid::WithoutBraces), in upper case.
        static const char hex[] = "0123456789ABCDEF";
        // 32 digits, 4 dashes and 2 quotes.
        reserve(38);
        char *p = m_p;
        const auto bytes = [&p](quint64 v, int count) {
            // Starts at the highest four bits: for two bytes the shifts are 12, 8, 4 and 0, which
            // gives four digits.
            for (int shift = 8 * count - 4; shift >= 0; shift -= 4)
                *p++ = hex[(v >> shift) & 15];
        };
        *p++ = '"';
        bytes(id.data1, 4);
        *p++ = '-';
        bytes(id.data2, 2);
        *p++ = '-';
        bytes(id.data3, 2);
        *p++ = '-';
        bytes(quint64(id.data4[0]) << 8 | id.data4[1], 2);
        *p++ = '-';
        for (int i = 2; i < 8; ++i)
            bytes(id.data4[i], 1);
        *p++ = '"';
        m_p = p;
    }

private:
    void flush()
    {
        const qsizetype used = m_p - m_out.constData();
        // After the first failure the sink is not called again, but the buffer is still emptied,
        // so the writers above can run to their end without checks and finish() tells the result.
        if (m_sink && used && !m_failed && !(*m_sink)(QByteArrayView(m_out.constData(), used)))
            m_failed = true;
        // Drops the text even without a sink, so a Writer without one must end with take() and not
        // finish().
        m_p = m_out.data();
    }
    void reserve(qsizetype n)
    {
        if (m_end - m_p >= n)
            return;
        // With a sink the buffer grows only when one piece is longer than the whole of it, such as
        // a very long string.
        if (m_sink) {
            flush();
            if (m_end - m_p >= n)
                return;
        }
        const qsizetype used = m_p - m_out.constData();
        // Doubling keeps the number of copies small: with 1024 bytes, 1000 of them used and 100
        // wanted, the new size is 2048. The storage may move, so both pointers are set again from
        // the saved offset.
        m_out.resize(std::max(2 * m_out.size(), used + n));
        m_p = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }
    void put(char c)
    {
        reserve(1);
        *m_p++ = c;
    }
    void raw(const char *text, qsizetype n)
    {
        reserve(n);
        std::memcpy(m_p, text, size_t(n));
        m_p += n;
    }
    void newline()
    {
        reserve(1 + 4 * m_depth);
        *m_p++ = '\n';
        std::memset(m_p, ' ', size_t(4 * m_depth));
        m_p += 4 * m_depth;
    }

    // Not owned; the function must outlive the Writer.
    const Sink *m_sink;
    bool m_failed = false;
    QByteArray m_out;
    char *m_p = nullptr;
    char *m_end = nullptr;
    int m_depth = 0;
    // True while the innermost open bracket has nothing in it yet.
    bool m_first = true;
};

void writeHotkey(Writer &w, const char *name, const std::optional<Hotkey> &h)
{
    // An unset shortcut writes no key at all, which readGroup() takes as unset again.
    if (!h)
        return;
    w.key(name);
    w.open('{');
    w.key("key");
    w.value(h->key);
    w.key("keyCode");
    w.value(h->keyCode);
    w.key("modifiers");
    w.value(h->modifiers);
    w.close('}');
}

void writeRect(Writer &w, const char *name, const QRect &r)
{
    w.key(name);
    w.open('{');
    // Sorted by name, not in the order of QRect's arguments; readRect() accepts any order.
    w.key("height");
    w.value(r.height());
    w.key("width");
    w.value(r.width());
    w.key("x");
    w.value(r.x());
    w.key("y");
    w.value(r.y());
    w.close('}');
}

void writePlaces(Writer &w, const QList<WindowPlace> &places)
{
    if (places.isEmpty())
        return;
    w.key("places");
    w.open('[');
    for (const WindowPlace &p : places) {
        w.element();
        w.open('{');
        // An empty desktop is left out and reads back as the default, while an empty output is
        // written.
        if (!p.desktop.isEmpty()) {
            w.key("desktop");
            w.value(p.desktop);
        }
        writeRect(w, "frame", p.frame);
        w.key("fullscreen");
        w.value(p.fullscreen);
        w.key("maximized");
        w.value(p.maximized);
        w.key("output");
        w.value(p.output);
        writeRect(w, "outputArea", p.outputArea);
        w.close('}');
    }
    w.close(']');
}

void writeApp(Writer &w, const AppItem &a)
{
    w.element();
    w.open('{');
    w.key("bundleID");
    w.value(a.bundleID);
    w.key("name");
    w.value(a.name);
    w.key("path");
    w.value(a.path);
    // The sorted order holds only while "places" stays between "path" and "profileLaunches"; a new
    // key has to go in at its own sorted spot.
    writePlaces(w, a.places);
    // Only this form is written, so a file with the older profile keys on the app is converted by
    // its next save.
    w.key("profileLaunches");
    w.open('[');
    for (const ProfileLaunch &l : a.profileLaunches) {
        w.element();
        w.open('{');
        w.key("id");
        w.value(l.id);
        // An unset profile writes no key and an empty one writes "", so the two stay different
        // after reading back.
        if (l.profileDir) {
            w.key("profileDir");
            w.value(*l.profileDir);
        }
        if (l.profileName) {
            w.key("profileName");
            w.value(*l.profileName);
        }
        w.key("urlList");
        w.open('[');
        for (const QString &url : l.urlList) {
            w.element();
            w.value(url);
        }
        w.close(']');
        w.close('}');
    }
    w.close(']');
    w.key("uid");
    w.value(a.uid);
    w.key("urlsOnlyOnLaunch");
    w.value(a.urlsOnlyOnLaunch);
    w.close('}');
}

void writeGroups(Writer &w, const QList<AppGroup> &groups)
{
    // With no groups the text is [] and a line end, which reads back as an empty list and not as
    // an error.
    w.open('[');
    for (const AppGroup &g : groups) {
        w.element();
        w.open('{');
        w.key("apps");
        w.open('[');
        for (const AppItem &a : g.apps)
            writeApp(w, a);
        w.close(']');
        writeHotkey(w, "hideHotkey", g.hideHotkey);
        writeHotkey(w, "hotkey", g.hotkey);
        w.key("id");
        w.value(g.id);
        w.key("name");
        w.value(g.name);
        writeHotkey(w, "quitHotkey", g.quitHotkey);
        w.close('}');
    }
    w.close(']');
    w.endLine();
}

} // namespace

std::optional<QList<AppGroup>> GroupsFile::decode(const QByteArray &json, QString *error)
{
    // Gathered in a local text so that `error` may be null; the caller's string is touched only on
    // failure.
    QString why;
    auto groups = GroupsReader(json).read(&why);
    if (!groups && error)
        *error = why;
    return groups;
}

std::optional<QList<AppGroup>> GroupsFile::read(QIODevice *device, QString *error)
{
    QString why;
    auto groups = GroupsReader(device).read(&why);
    if (!groups && error)
        *error = why;
    return groups;
}

QByteArray GroupsFile::encode(const QList<AppGroup> &groups)
{
    // A guess at the size to avoid regrowing: 2 groups with 5 apps give 1024 + 1024 + 1920 = 3968
    // bytes. A guess that is too small costs only a larger buffer later, as reserve() makes room.
    qsizetype apps = 0;
    for (const AppGroup &g : groups)
        apps += g.apps.size();
    Writer w(1024 + groups.size() * 512 + apps * 384);
    writeGroups(w, groups);
    return w.take();
}

bool GroupsFile::encode(const QList<AppGroup> &groups, const std::function<bool(QByteArrayView)> &sink)
{
    // The sink gets the text in pieces, and each view is valid only during its call because the
    // buffer is filled again afterwards. On false, earlier pieces may already have gone out, so
    // the caller must treat the output as incomplete.
    Writer w(64 * 1024, &sink);
    writeGroups(w, groups);
    return w.finish();
}
