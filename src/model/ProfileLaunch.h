#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

/// One browser profile to open, with the URLs to open in it.
struct ProfileLaunch
{
    QUuid id = QUuid::createUuid();
    std::optional<QString> profileDir;  ///< handed to the browser; absent: no profile is named
    std::optional<QString> profileName; ///< the profile's name as the user saw it
    QStringList urlList;                ///< as typed; one entry may hold several URLs

    bool operator==(const ProfileLaunch &) const = default;

    /// The URL list parsed into absolute URLs, in order (see ProfileLaunch.cpp).
    QList<QUrl> urls() const;
};
Q_DECLARE_TYPEINFO(ProfileLaunch, Q_RELOCATABLE_TYPE);

/// Cuts text at every white-space character and comma and drops the empty pieces.
QStringList splitUrlText(const QString &text);

inline size_t qHash(const ProfileLaunch &l, size_t seed = 0)
{
    return qHashMulti(seed, l.id, l.profileDir.value_or(QString()), l.profileDir.has_value(),
                      l.profileName.value_or(QString()), l.profileName.has_value(), l.urlList);
}
