#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;
class QRectF;
class QWidget;

/// Colours, fonts and metrics shared by the panel and the editor. Views read colours at
/// paint time through `color(role, widget)`, so a change of scheme only needs a repaint.
namespace Theme {

enum class Scheme { light, dark };

/// `edge` outlines controls and windows: at least 3:1 against paper and field in its scheme.
enum class Role { paper, ink, muted, hairline, edge, footer, field, danger, accent, accentDeep, onAccent };

/// The colour of `role` in `scheme`. Eight roles change with the scheme; accent,
/// accentDeep and onAccent are the same in both.
QColor color(Role role, Scheme scheme);

/// The scheme `widget` is drawn in: the nearest one forced on it or a parent
/// (`forceScheme`), else the application's.
Scheme schemeOf(const QWidget *widget);
/// Short for color(role, schemeOf(widget)).
QColor color(Role role, const QWidget *widget);

/// Makes `widget` and everything inside it use `scheme`, whatever the application's is.
void forceScheme(QWidget *widget, Scheme scheme);
/// Makes `widget` a ground of the accent colour: light ink inside, while the accent roles
/// inside keep following the scheme around it (the dark scheme's accent is dimmer).
void forceAccentGround(QWidget *widget);

/// The desktop's accent colour, or an invalid colour for none; lime then, and for a grey one.
void setDesktopAccent(const QColor &accent);
QColor desktopAccent();
/// The accent ground made from `base` for `scheme`: secondary text on it reads at 4.5:1 or
/// more, and in the dark scheme it is no brighter than it must be.
QColor accentTone(const QColor &base, Scheme scheme);
/// The progress track on the accent ground `ground`: 3:1 or more against the ground and
/// against the ink bar drawn over it.
QColor accentDeepTone(const QColor &ground);

/// The application's scheme: dark when forced ("--dark"), else the desktop's preference.
Scheme appScheme();
/// The desktop's own scheme, whatever Ostrel forces on its windows (the tray follows it).
Scheme desktopScheme();
/// "--dark": dark everywhere, and desktop preferences are no longer followed.
void forceDark();
/// The desktop's preference, as the platform reports it; ignored once dark is forced.
void setDesktopPrefersDark(bool dark);
/// A palette of `scheme`'s colours, for what Qt draws itself.
QPalette palette(Scheme scheme);
/// The same for menus, which are highlighted in ink.
QPalette menuPalette(Scheme scheme);
/// The keyboard focus ring just inside `rect`, rounded by `radius`: a paper line at the edge
/// and a 2-pixel ink line inside it.
/// Drawn by controls that have the focus and got it from the keyboard or keep it visibly.
void paintFocusRing(QPainter *painter, const QRectF &rect, const QWidget *widget, qreal radius = 6);
/// True when `widget` should draw its focus ring now.
bool showsFocusRing(const QWidget *widget);
/// Repaints every widget on a scheme change; views then pick the new colours up.
void applyToApplication();

/// Makes the font files in the data folders' "Fonts" available to this process and
/// probes for the serif face.
void registerFonts();
/// Registers the fonts when the serif is first asked for instead: until a window shows
/// text, the font database and font files stay out of the idle program's memory.
void registerFontsOnFirstUse();
bool hasInstrumentSerif();

/// How much larger than drawn the desktop's font asks texts to be: 1 up to 3. The larger of
/// Qt's font and the text size the desktop said (`setDesktopTextPoints`) decides.
double fontScale();
/// The desktop's text size in points where Qt cannot know it (GNOME without its platform
/// theme); 0 for none.
void setDesktopTextPoints(double points);
/// The display serif at `size` points: Instrument Serif, else the system serif at 92 %.
QFont serif(qreal size);
/// The desktop's font at `size` points and `weight`.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace Theme
