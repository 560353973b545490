/*
 * Carries one shortcut, or a list of them, across D-Bus: the two stream operators write and read
 * the same structure, and the metatype declarations let a QVariant hold both types.
 */
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

/// One shortcut as the GlobalShortcuts portal passes it: (sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

inline QDBusArgument &operator<<(QDBusArgument &a, const PortalShortcut &s)
{
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}

inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalShortcut &s)
{
    a.beginStructure();
    // The fields must be read in the order operator<< writes them.
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)
