/*
 * Keeps the desktop's dark or light preference, its accent colour and, on GNOME, its text size,
 * and signals when one of them changes. The constructor first takes guesses from the palette and,
 * on KDE, from kdeglobals, then subscribes to the settings portal and asks it for the current
 * values. Replies to those reads and later change signals go through the same apply functions,
 * which compare with the stored state before they emit. Without a session bus the first guesses
 * stay.
 */
#include "platform/linux/DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

// The threshold is warnings, so the info lines below show only when a logging rule enables this
// category.
Q_LOGGING_CATEGORY(lcAppearance, "ostrel.appearance", QtWarningMsg)

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
const QString kAccentKey = QStringLiteral("accent-color");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kFontName = QStringLiteral("font-name");
const QString kTextScaling = QStringLiteral("text-scaling-factor");

// Read() wraps the value in one more variant than SettingChanged does; either may arrive as
// a QDBusArgument still to be opened.
QVariant unwrapped(const QVariant &value)
{
    QVariant v = value;
    // Each pass takes off one layer, and the limit of four ends the loop whatever arrives. A read
    // colour scheme comes as a variant holding a number: the first pass opens it, the second finds
    // a plain value and stops. A structure is left closed for applyAccent to open.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.userType() == qMetaTypeId<QDBusArgument>()
                   && v.value<QDBusArgument>().currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
        } else {
            break;
        }
    }
    return v;
}

// The variable is a colon-separated list and whole entries are compared, so "ubuntu:GNOME"
// matches.
bool onGnome()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// Takes decimal red, green and blue, so "61", "174", "233" gives #3daee9. Parts after the third
// are ignored; too few, a non-number or a value outside 0 to 255 gives an invalid colour, which
// callers read as none.
QColor colourFromList(const QStringList &parts)
{
    if (parts.size() < 3)
        return {};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return {};
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}
} // namespace

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent)
{
    m_dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // A kdeglobals left behind on another desktop says nothing about this one.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        // Kept apart from m_accent so that applyAccent can return to it when the portal reports no
        // accent.
        m_kdeAccent = kdeAccent(QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals")));
        m_accent = m_kdeAccent;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcAppearance) << "no session bus: the palette decides, dark =" << m_dark;
        return;
    }
    // Subscribing comes before the reads, so a change made while they are under way is not missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kGroup, kKey);
    read(kGroup, kAccentKey);
    // GNOME's portal also offers its interface settings: the font and the Large Text factor.
    // Another desktop's portal may answer with GNOME's defaults, which are not its own.
    if (onGnome()) {
        read(kGnomeInterface, kFontName);
        read(kGnomeInterface, kTextScaling);
    }
}

void DesktopAppearance::read(const QString &group, const QString &key)
{
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << group << key;
    // The call does not block: the reply, or an error after at most two seconds, is handled from
    // the event loop. The watcher is a child of this object, so none outlives it.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCInfo(lcAppearance) << "settings portal:" << key << reply.error().message();
            // A failed read leaves the value known so far in place.
            return;
        }
        if (group == kGnomeInterface)
            applyGnome(key, reply.value().variant());
        else if (key == kKey)
            apply(reply.value().variant());
        else
            applyAccent(reply.value().variant());
    });
}

// The portal sends this for other settings too, so the group and key are checked before anything
// is applied.
void DesktopAppearance::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kGroup && key == kKey)
        apply(value.variant());
    else if (group == kGroup && key == kAccentKey)
        applyAccent(value.variant());
    else if (group == kGnomeInterface && (key == kFontName || key == kTextScaling) && onGnome())
        applyGnome(key, value.variant());
}

// "Cantarell Bold 11" gives 11; a name without a size, such as "Cantarell", gives 0, as does a
// size of 200 or more.
double DesktopAppearance::pointsOfFontName(const QString &fontName)
{
    // Pango's form: the family and styles, then the size as the last word.
    const QString last = fontName.trimmed().section(u' ', -1);
    bool ok = false;
    const double points = last.toDouble(&ok);
    return ok && points > 0 && points < 200 ? points : 0;
}

void DesktopAppearance::applyGnome(const QString &key, const QVariant &value)
{
    const QVariant v = unwrapped(value);
    // Taken before either input changes, so the signal depends on the resulting size and not on
    // which key arrived.
    const double before = gnomeTextPoints();
    if (key == kFontName) {
        m_gnomeFontPoints = pointsOfFontName(v.toString());
    } else {
        bool ok = false;
        const double factor = v.toDouble(&ok);
        // A factor that is no number or lies outside 0.5 to 3 counts as 1, no scaling.
        m_gnomeTextScaling = ok && factor >= 0.5 && factor <= 3 ? factor : 1;
    }
    qCInfo(lcAppearance) << "GNOME" << key << v << "text at" << gnomeTextPoints() << "points";
    if (gnomeTextPoints() != before)
        Q_EMIT textSizeChanged(gnomeTextPoints());
}

QColor DesktopAppearance::kdeAccent(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    // kdeglobals is INI, and QSettings reads its [General] group as the top level.
    QSettings ini(path, QSettings::IniFormat);
    // QSettings splits an unquoted value at its commas, so 61,174,233 arrives as three strings.
    // Without a usable accent the selection background stands in.
    QColor accent = colourFromList(ini.value(QStringLiteral("AccentColor")).toStringList());
    if (!accent.isValid())
        accent = colourFromList(ini.value(QStringLiteral("Colors:Selection/BackgroundNormal")).toStringList());
    return accent;
}

void DesktopAppearance::applyAccent(const QVariant &value)
{
    // (ddd) in 0…1; a value out of range means the user chose none.
    const QVariant v = unwrapped(value);
    QColor accent;
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::StructureType) {
            double r = -1, g = -1, b = -1;
            arg.beginStructure();
            arg >> r >> g >> b;
            arg.endStructure();
            const auto inRange = [](double x) { return x >= 0 && x <= 1; };
            if (inRange(r) && inRange(g) && inRange(b))
                accent = QColor::fromRgbF(float(r), float(g), float(b));
        }
    }
    qCInfo(lcAppearance) << "portal accent-color" << (accent.isValid() ? accent.name() : QStringLiteral("none"));
    // Going through rgb() cuts the channels to 8 bits. QColor compares 16-bit channels, so without
    // this 0.24 from the portal would differ from 61 in kdeglobals and setAccent would announce a
    // change nobody sees.
    setAccent(accent.isValid() ? QColor(accent.rgb()) : m_kdeAccent);
}

// An invalid colour is accepted and passed on in the signal: it means there is no accent.
void DesktopAppearance::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    Q_EMIT accentChanged(accent);
}

void DesktopAppearance::apply(const QVariant &value)
{
    const QVariant v = unwrapped(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok); // 0 no preference, 1 dark, 2 light
    if (!ok || scheme == 0) // no preference: the palette's guess stands
        return;
    const bool dark = scheme == 1;
    qCInfo(lcAppearance) << "portal color-scheme" << scheme;
    // A reply that only confirms the palette's guess emits nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed(dark);
}
