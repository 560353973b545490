/*
 * Resolves colour roles, light and dark schemes, and fonts. A widget's scheme comes from the
 * nearest property set by forceScheme() on it or an ancestor, else from two process-wide flags;
 * changing a flag gives Qt a new palette, and the repaint that follows makes widgets read their
 * colours again. Font files load at once through registerFonts() or, after
 * registerFontsOnFirstUse(), at the first request for the serif. The flags are unlocked statics,
 * so these functions belong on the GUI thread.
 */
#include "style/Theme.h"

#include "model/AppPaths.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTheme, "ostrel.theme", QtWarningMsg)

namespace {

// Dynamic property holding a Scheme as an int; a widget without it inherits from its parent.
const char kSchemeProperty[] = "ostrelScheme";

// Valid only once registerFonts() has run, so read it through hasInstrumentSerif(), which runs a
// postponed registration first.
bool gHasInstrumentSerif = false;
bool gFontsWanted = false;
// Not cleared once set; from then on it outweighs gDesktopDark in appScheme().
bool gForcedDark = false;
bool gDesktopDark = false;

QColor rgb(quint32 n)
{
    // For example, 0xB3261E splits into red 0xB3, green 0x26 and blue 0x1E; the colour is opaque.
    return QColor::fromRgb((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
}

QColor dynamic(quint32 light, quint32 dark, Theme::Scheme scheme)
{
    return rgb(scheme == Theme::Scheme::dark ? dark : light);
}

} // namespace

QColor Theme::color(Role role, Scheme scheme)
{
    switch (role) {
    case Role::paper: return dynamic(0xFFFFFF, 0x141414, scheme);
    case Role::ink: return dynamic(0x111111, 0xF2F2EF, scheme);
    case Role::muted: return dynamic(0x555555, 0xA3A39E, scheme);
    case Role::hairline: return dynamic(0xD6D6D3, 0x34342F, scheme);
    case Role::edge: return dynamic(0x858581, 0x76766F, scheme);
    case Role::footer: return dynamic(0xF0F0EE, 0x1E1E1C, scheme);
    case Role::field: return dynamic(0xFFFFFF, 0x1C1C1B, scheme);
    case Role::danger: return dynamic(0xB3261E, 0xFF8A7A, scheme);
    case Role::accent: return rgb(0xE5FF3A);
    case Role::accentDeep: return rgb(0xB8CC2E);
    case Role::onAccent: return rgb(0x111111);
    }
    // Reached only by a value outside the enum. The switch has no default case, so a compiler can
    // warn when a new role has no colour.
    return rgb(0x111111);
}

Theme::Scheme Theme::schemeOf(const QWidget *widget)
{
    // Starts at the widget itself, so its own setting beats an ancestor's: a light panel in a dark
    // window stays light. A null widget skips the loop and gets the application's scheme.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant forced = w->property(kSchemeProperty);
        if (forced.isValid())
            return forced.toInt() == int(Scheme::dark) ? Scheme::dark : Scheme::light;
    }
    return appScheme();
}

QColor Theme::color(Role role, const QWidget *widget)
{
    return color(role, schemeOf(widget));
}

void Theme::forceScheme(QWidget *widget, Scheme scheme)
{
    widget->setProperty(kSchemeProperty, int(scheme));
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        widget->setPalette(palette(scheme)); // for what Qt draws inside: scroll bars
    widget->update();
}

void Theme::paintFocusRing(QPainter *painter, const QRectF &rect, const QWidget *widget, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // Two tones, so that one of them stands out whatever the control is filled with: a paper
    // line at the edge (seen on ink-filled controls) and an ink line inside it (seen on paper,
    // apart from an outline).
    painter->setPen(QPen(color(Role::paper, widget), 1.5));
    // A pen is centred on its path, so the path is inset by half of 1.5 to keep the line inside
    // rect.
    painter->drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter->setPen(QPen(color(Role::ink, widget), 2));
    // The ink path lies 1.75 further in than the paper one (2.5 - 0.75), so its radius shrinks by
    // as much to keep the corners concentric: 6 gives 4.25, and anything below 1.75 gives 0.
    const qreal inner = std::max<qreal>(radius - 1.75, 0);
    painter->drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
    painter->restore();
}

bool Theme::showsFocusRing(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->isActiveWindow();
}

Theme::Scheme Theme::appScheme()
{
    return (gForcedDark || gDesktopDark) ? Scheme::dark : Scheme::light;
}

Theme::Scheme Theme::desktopScheme()
{
    return gDesktopDark ? Scheme::dark : Scheme::light;
}

void Theme::forceDark()
{
    gForcedDark = true;
    applyToApplication();
}

void Theme::setDesktopPrefersDark(bool dark)
{
    // Comes before the palette work because applying it repaints every widget. A real change is
    // recorded even while dark is forced, since desktopScheme() still reports it.
    if (gDesktopDark == dark)
        return;
    gDesktopDark = dark;
    qCInfo(lcTheme) << "desktop prefers" << (dark ? "dark" : "light");
    applyToApplication();
}

QPalette Theme::palette(Scheme s)
{
    // Starts from the current palette, so that the roles not set below keep their colours.
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, color(Role::paper, s));
    p.setColor(QPalette::Base, color(Role::field, s));
    p.setColor(QPalette::AlternateBase, color(Role::footer, s));
    p.setColor(QPalette::Button, color(Role::footer, s));
    p.setColor(QPalette::WindowText, color(Role::ink, s));
    p.setColor(QPalette::Text, color(Role::ink, s));
    p.setColor(QPalette::ButtonText, color(Role::ink, s));
    p.setColor(QPalette::ToolTipBase, color(Role::paper, s));
    p.setColor(QPalette::ToolTipText, color(Role::ink, s));
    p.setColor(QPalette::PlaceholderText, color(Role::muted, s));
    p.setColor(QPalette::Mid, color(Role::hairline, s));
    // The disabled colours come last: setColor() without a group writes to all groups and would
    // overwrite them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(Role::muted, s));
    p.setColor(QPalette::Disabled, QPalette::Text, color(Role::muted, s));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(Role::muted, s));
    return p;
}

void Theme::applyToApplication()
{
    // Without a QApplication only the flags are kept; for Qt's own drawing to follow a scheme set
    // that early, this has to be called again once one exists.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The palette carries the scheme to what Qt draws itself (menus, tooltips, scroll
    // bars); setting it also repaints every widget, which re-reads our colours.
    QApplication::setPalette(palette(appScheme()));
}

void Theme::registerFonts()
{
    // Cleared first, so that a direct call also settles a postponed one and hasInstrumentSerif()
    // does not load the files again.
    gFontsWanted = false;
    for (const QString &dir : AppPaths::dataDirs()) {
        const QDir fonts(dir + QLatin1String("/Fonts"));
        // Listed unfiltered so that the extension test ignores case (".TTF" counts).
        for (const QString &name : fonts.entryList(QDir::Files)) {
            const QString ext = QFileInfo(name).suffix().toLower();
            if (ext != QLatin1String("ttf") && ext != QLatin1String("otf"))
                continue;
            // A negative id means the file could not be loaded; it is logged and the remaining
            // files are still tried.
            if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0)
                qCWarning(lcTheme) << "cannot register font" << fonts.filePath(name);
        }
    }
    // Asks the whole font database, so a copy installed on the system counts as well.
    gHasInstrumentSerif = QFontDatabase::families().contains(QStringLiteral("Instrument Serif"));
    qCInfo(lcTheme) << "Instrument Serif" << (gHasInstrumentSerif ? "registered" : "missing: using the system serif");
}

void Theme::registerFontsOnFirstUse()
{
    // Cheap, as it only sets a flag; calling it after registerFonts() makes the next serif request
    // load the files again.
    gFontsWanted = true;
}

bool Theme::hasInstrumentSerif()
{
    if (gFontsWanted) {
        gFontsWanted = false;
        registerFonts();
    }
    return gHasInstrumentSerif;
}

// Lengths in Ostrel are points of a 1x screen, which are Qt's device-independent pixels,
// so fonts are sized in pixels; fractional sizes round to the nearest pixel.
QFont Theme::serif(qreal size)
{
    QFont f;
    if (hasInstrumentSerif()) {
        f.setFamilies({QStringLiteral("Instrument Serif")});
    } else {
        f.setFamilies({QStringLiteral("serif")});
        f.setStyleHint(QFont::Serif);
        // A size of 40 becomes 36.8 here and 37 pixels after rounding.
        size *= 0.92;
    }
    // Qt accepts only pixel sizes above zero, so a size that rounds to 0 becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Normal);
    return f;
}

QFont Theme::system(qreal size, QFont::Weight weight)
{
    // A copy of the application's font, which keeps its family while size and weight are replaced.
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}
