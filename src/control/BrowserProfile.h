#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>

/// One browser profile found on disk, identified by `dir`.
struct BrowserProfile
{
    /// Chromium family: the profile's folder name ("Default", "Profile 2"), passed with
    /// --profile-directory=. Firefox family: the profile's name, passed with -P.
    QString dir;
    /// The name the browser shows for the profile (Firefox: the same as `dir`).
    QString name;
    /// The signed-in account, if any.
    std::optional<QString> email;

    const QString &id() const { return dir; }

    bool operator==(const BrowserProfile &) const = default;
};

inline size_t qHash(const BrowserProfile &p, size_t seed = 0)
{
    return qHashMulti(seed, p.dir, p.name, p.email.value_or(QString()), p.email.has_value());
}

Q_DECLARE_METATYPE(BrowserProfile)
