#pragma once

#include <QColor>
#include <QObject>

class QDBusVariant;

/// Whether the desktop prefers dark colours: the settings portal's
/// org.freedesktop.appearance color-scheme where it answers, else the lightness of the
/// palette Qt started with. And the desktop's accent colour: the portal's accent-color
/// (GNOME 47 and later, Plasma), else on Plasma the colour scheme in kdeglobals.
class DesktopAppearance : public QObject
{
    Q_OBJECT
public:
    /** Takes the palette's guess at once and asks the portal without waiting; its answer,
     *  and later changes, arrive through `changed`. */
    explicit DesktopAppearance(QObject *parent = nullptr);

    /** The preference as last known. */
    bool prefersDark() const { return m_dark; }
    /** The accent as last known; invalid when the desktop offers none. */
    QColor accent() const { return m_accent; }

    /** The accent a kdeglobals file gives: [General] AccentColor, else the colour scheme's
     *  selection colour; invalid when it gives neither. */
    static QColor kdeAccent(const QString &kdeglobalsPath);

Q_SIGNALS:
    /** The preference changed (the portal answered, or the user switched). */
    void changed(bool dark);
    /** The accent changed; an invalid colour when the desktop no longer offers one. */
    void accentChanged(const QColor &accent);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &key);
    void apply(const QVariant &value);
    void applyAccent(const QVariant &value);
    void setAccent(const QColor &accent);
    bool m_dark = false;
    QColor m_accent;
    QColor m_kdeAccent;
};
