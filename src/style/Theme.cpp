#include "style/Theme.h"

#include "model/AppPaths.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTheme, "ostrel.theme", QtWarningMsg)

namespace {

const char kSchemeProperty[] = "ostrelScheme";
const char kAccentGroundProperty[] = "ostrelAccentGround";

bool gHasInstrumentSerif = false;
bool gFontsWanted = false;
bool gForcedDark = false;
bool gDesktopDark = false;
QColor gDesktopAccent;
double gDesktopTextPoints = 0;

const QColor kLime = QColor(0xE5, 0xFF, 0x3A);
const QColor kOnAccent = QColor(0x11, 0x11, 0x11);

double relativeLuminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour of `base`'s hue and saturation whose luminance is nearest `target`: luminance
// grows with HSL lightness, so halving the lightness range finds it.
QColor withLuminance(const QColor &base, double target)
{
    const QColor hsl = base.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()), saturation = hsl.hslSaturationF();
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        if (relativeLuminance(QColor::fromHslF(hue, saturation, float(mid))) < target)
            low = mid;
        else
            high = mid;
    }
    return QColor::fromHslF(hue, saturation, float((low + high) / 2)).toRgb();
}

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
    case Role::accent: return accentTone(gDesktopAccent.isValid() ? gDesktopAccent : kLime, scheme);
    case Role::accentDeep: return accentDeepTone(color(Role::accent, scheme));
    case Role::onAccent: return rgb(0x111111);
    }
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
    if (role == Role::accent || role == Role::accentDeep) {
        // An accent ground is light inside, but its own tone is the one of the scheme around it.
        const QWidget *w = widget;
        while (w && !w->property(kAccentGroundProperty).toBool())
            w = w->parentWidget();
        if (w)
            return color(role, schemeOf(w->parentWidget()));
    }
    return color(role, schemeOf(widget));
}

void Theme::forceAccentGround(QWidget *widget)
{
    widget->setProperty(kAccentGroundProperty, true);
    forceScheme(widget, Scheme::light);
}

void Theme::setDesktopTextPoints(double points)
{
    if (points == gDesktopTextPoints)
        return;
    gDesktopTextPoints = points;
    // What Qt draws itself (menus, tooltips, dialogs) follows too: the application font takes
    // the size, and gets Qt's own back when the desktop no longer asks for more.
    static std::optional<QFont> qtFont;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QFont base = qtFont.value_or(QGuiApplication::font());
        if (points > 0 && base.pointSizeF() > 0 && points > base.pointSizeF()) {
            qtFont = base;
            QFont larger = base;
            larger.setPointSizeF(points);
            QGuiApplication::setFont(larger);
        } else if (qtFont) {
            QGuiApplication::setFont(*qtFont);
            qtFont.reset();
        }
    }
    qCInfo(lcTheme) << "desktop text size" << points << "points: texts at" << fontScale() << "x";
    // Texts are sized when views are made: the next panel and editor get the new size.
    applyToApplication();
}

void Theme::setDesktopAccent(const QColor &given)
{
    // A grey accent would make the card a grey block the page hardly tells apart: lime then.
    const QColor accent = given.isValid() && given.toHsl().hslSaturationF() >= 0.15f ? given.toRgb() : QColor();
    if (accent == gDesktopAccent)
        return;
    gDesktopAccent = accent;
    qCInfo(lcTheme) << "desktop accent" << (accent.isValid() ? accent.name() : QStringLiteral("none: lime"));
    applyToApplication();
}

QColor Theme::desktopAccent()
{
    return gDesktopAccent;
}

QColor Theme::accentTone(const QColor &base, Scheme scheme)
{
    // Light enough for secondary text at 4.5:1 (ink then reads at 11:1), which also leaves
    // room for a track of 3:1 against both the ground and the ink bar.
    const double lightest = 4.5 * (relativeLuminance(color(Role::muted, Scheme::light)) + 0.05) - 0.05 + 0.02;
    const double l = relativeLuminance(base);
    if (l < lightest)
        return QColor(withLuminance(base, lightest + 0.01).rgb());
    // A large bright card glares on a dark page: in the dark scheme it is dimmed to the
    // brightness that still keeps that text legible.
    if (scheme == Scheme::dark && l > lightest + 0.05)
        return QColor(withLuminance(base, lightest + 0.05).rgb());
    return QColor(base.rgb());
}

QColor Theme::accentDeepTone(const QColor &ground)
{
    // Between 3:1 below the ground and 3:1 above the ink, in the middle (ratios multiply).
    const double top = (relativeLuminance(ground) + 0.05) / 3;
    const double bottom = 3 * (relativeLuminance(kOnAccent) + 0.05);
    return QColor(withLuminance(ground, std::sqrt(top * bottom) - 0.05).rgb());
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
    // Menus, list rows and selected text are marked with the accent, not the style's blue.
    p.setColor(QPalette::Highlight, color(Role::accent, s));
    p.setColor(QPalette::HighlightedText, color(Role::onAccent, s));
    p.setColor(QPalette::Dark, color(Role::edge, s)); // scroll bar handles
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(Role::muted, s));
    p.setColor(QPalette::Disabled, QPalette::Text, color(Role::muted, s));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(Role::muted, s));
    return p;
}

void Theme::applyToApplication()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The palette carries the scheme to what Qt draws itself (menus, tooltips, scroll
    // bars); setting it also repaints every widget, which re-reads our colours.
    QApplication::setPalette(palette(appScheme()));
    QApplication::setPalette(menuPalette(appScheme()), "QMenu");
}

QPalette Theme::menuPalette(Scheme s)
{
    // A menu may open over the accent card: its highlight is ink, which stands out on both.
    QPalette p = palette(s);
    p.setColor(QPalette::Highlight, color(Role::ink, s));
    p.setColor(QPalette::HighlightedText, color(Role::paper, s));
    return p;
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

double Theme::fontScale()
{
    // Ostrel's sizes are drawn for a desktop font of 10 points at 96 dpi, 13⅓ pixels, the
    // common default (Plasma's, and the design's 13-point body text). A larger desktop font
    // makes every text larger by as much; a smaller one keeps the drawn sizes, below which
    // the smallest texts would stop being legible. Qt's own default without a platform
    // theme (9 points) is no choice of the user's and changes nothing either.
    const QFont font = QGuiApplication::font();
    double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    pixels = std::max(pixels, gDesktopTextPoints * 96.0 / 72.0);
    if (!(pixels > 0))
        return 1.0;
    return std::clamp(pixels / (10 * 96.0 / 72.0), 1.0, 3.0);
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
        size *= 0.92;
    }
    f.setPixelSize(qMax(1, qRound(size * fontScale())));
    f.setWeight(QFont::Normal);
    return f;
}

// The desktop's own family (QGuiApplication::font() is what its platform theme gives).
QFont Theme::system(qreal size, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(qMax(1, qRound(size * fontScale())));
    f.setWeight(weight);
    return f;
}
