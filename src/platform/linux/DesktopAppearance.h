#pragma once

#include <QObject>

class QDBusVariant;

/// Whether the desktop prefers dark colours: the settings portal's
/// org.freedesktop.appearance color-scheme where it answers, else the lightness of the
/// palette Qt started with.
class DesktopAppearance : public QObject
{
    Q_OBJECT
public:
    /** Takes the palette's guess at once and asks the portal without waiting; its answer,
     *  and later changes, arrive through `changed`. */
    explicit DesktopAppearance(QObject *parent = nullptr);

    /** The preference as last known. */
    bool prefersDark() const { return m_dark; }

Q_SIGNALS:
    /** The preference changed (the portal answered, or the user switched). */
    void changed(bool dark);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);
    bool m_dark = false;
};
