#include "model/GroupsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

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

// The file is written directly rather than through QJsonDocument, which spends most of a
// large save growing its buffer: keys go out in sorted order by construction.
class Writer
{
public:
    explicit Writer(qsizetype sizeHint) { m_out.reserve(sizeHint); }
    QByteArray take() { return std::move(m_out); }

    void open(char bracket)
    {
        m_out += bracket;
        m_first = true;
        ++m_depth;
    }
    void close(char bracket)
    {
        --m_depth;
        if (!m_first)
            newline();
        m_out += bracket;
        m_first = false;
    }
    void key(const char *name)
    {
        element();
        m_out += '"';
        m_out += name;
        m_out += "\": ";
    }
    void element()
    {
        if (!m_first)
            m_out += ',';
        newline();
        m_first = false;
    }
    void value(const QString &text)
    {
        static const char hex[] = "0123456789abcdef";
        const auto escape = [this](char16_t u) {
            m_out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                m_out += hex[(u >> shift) & 15];
        };
        m_out += '"';
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = text[i].unicode();
            if (u < 0x80) {
                switch (u) {
                case '"': m_out += "\\\""; break;
                case '\\': m_out += "\\\\"; break;
                case '\n': m_out += "\\n"; break;
                case '\r': m_out += "\\r"; break;
                case '\t': m_out += "\\t"; break;
                case '\b': m_out += "\\b"; break;
                case '\f': m_out += "\\f"; break;
                default:
                    if (u < 0x20)
                        escape(u);
                    else
                        m_out += char(u);
                }
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                m_out += QStringView(text).sliced(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(u)) {
                escape(u); // a lone surrogate has no UTF-8 form; the reader takes it back as is
            } else {
                m_out += QStringView(text).sliced(i, 1).toUtf8();
            }
        }
        m_out += '"';
    }
    void value(quint32 n) { m_out += QByteArray::number(n); }
    void value(bool b) { m_out += b ? "true" : "false"; }
    void value(const QUuid &id) { value(id.toString(QUuid::WithoutBraces).toUpper()); }

private:
    void newline()
    {
        m_out += '\n';
        m_out.append(4 * m_depth, ' ');
    }

    QByteArray m_out;
    int m_depth = 0;
    bool m_first = true;
};

void writeHotkey(Writer &w, const char *name, const std::optional<Hotkey> &h)
{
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
    w.key("profileLaunches");
    w.open('[');
    for (const ProfileLaunch &l : a.profileLaunches) {
        w.element();
        w.open('{');
        w.key("id");
        w.value(l.id);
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

} // namespace

std::optional<QList<AppGroup>> GroupsFile::decode(const QByteArray &json, QString *error)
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

QByteArray GroupsFile::encode(const QList<AppGroup> &groups)
{
    qsizetype apps = 0;
    for (const AppGroup &g : groups)
        apps += g.apps.size();
    Writer w(1024 + groups.size() * 512 + apps * 384);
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
    QByteArray out = w.take();
    out += '\n';
    return out;
}
