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
    /** GNOME's text size, in points of its own font ("Cantarell 11" × the Large Text
     *  factor), where its portal tells it; 0 elsewhere. Qt without GNOME's platform theme
     *  does not know it. */
    double gnomeTextPoints() const { return m_gnomeFontPoints * m_gnomeTextScaling; }

    /** The size in "Cantarell 11" or "Noto Sans Bold 10.5"; 0 when it names none. */
    static double pointsOfFontName(const QString &fontName);

    /** The accent a kdeglobals file gives: [General] AccentColor, else the colour scheme's
     *  selection colour; invalid when it gives neither. */
    static QColor kdeAccent(const QString &kdeglobalsPath);

Q_SIGNALS:
    /** The preference changed (the portal answered, or the user switched). */
    void changed(bool dark);
    /** The accent changed; an invalid colour when the desktop no longer offers one. */
    void accentChanged(const QColor &accent);
    /** GNOME's text size changed (its font or the Large Text factor). */
    void textSizeChanged(double points);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &group, const QString &key);
    void applyGnome(const QString &key, const QVariant &value);
    void apply(const QVariant &value);
    void applyAccent(const QVariant &value);
    void setAccent(const QColor &accent);
    bool m_dark = false;
    QColor m_accent;
    QColor m_kdeAccent;
    double m_gnomeFontPoints = 0;
    double m_gnomeTextScaling = 1;
};
