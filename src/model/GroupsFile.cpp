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

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject writeHotkey(const Hotkey &h)
{
    return QJsonObject{
        {QLatin1String("key"), h.key},
        {QLatin1String("keyCode"), qint64(h.keyCode)},
        {QLatin1String("modifiers"), qint64(h.modifiers)},
    };
}

QJsonObject writeApp(const AppItem &a)
{
    QJsonArray launches;
    for (const ProfileLaunch &l : a.profileLaunches) {
        QJsonObject o{{QLatin1String("id"), uuidText(l.id)},
                      {QLatin1String("urlList"), QJsonArray::fromStringList(l.urlList)}};
        if (l.profileDir)
            o.insert(QLatin1String("profileDir"), *l.profileDir);
        if (l.profileName)
            o.insert(QLatin1String("profileName"), *l.profileName);
        launches.append(o);
    }
    return QJsonObject{
        {QLatin1String("bundleID"), a.bundleID},
        {QLatin1String("name"), a.name},
        {QLatin1String("path"), a.path},
        {QLatin1String("profileLaunches"), launches},
        {QLatin1String("uid"), uuidText(a.uid)},
        {QLatin1String("urlsOnlyOnLaunch"), a.urlsOnlyOnLaunch},
    };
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
    QJsonArray array;
    for (const AppGroup &g : groups) {
        QJsonArray apps;
        for (const AppItem &a : g.apps)
            apps.append(writeApp(a));
        // QJsonObject keeps its keys sorted, which is the order the file wants.
        QJsonObject o{{QLatin1String("apps"), apps},
                      {QLatin1String("id"), uuidText(g.id)},
                      {QLatin1String("name"), g.name}};
        if (g.hotkey)
            o.insert(QLatin1String("hotkey"), writeHotkey(*g.hotkey));
        if (g.hideHotkey)
            o.insert(QLatin1String("hideHotkey"), writeHotkey(*g.hideHotkey));
        if (g.quitHotkey)
            o.insert(QLatin1String("quitHotkey"), writeHotkey(*g.quitHotkey));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
