/*
 * Lays a symbol and a text side by side in one button; sizeHint() and paintEvent() share the
 * constants and helpers below, so that the measured and the drawn layout agree.
 */
#include "style/SymbolTextButton.h"

#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kSymbolSize = 12;
constexpr int kSpacing = 6;
QFont textFont() { return Theme::system(13); }
// For size 12 the box is 15, the same side Symbols::paint() works out.
int symbolSide() { return qRound(Symbols::boxFor(kSymbolSize)); }
} // namespace

SymbolTextButton::SymbolTextButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolTextButton::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    return QSize(symbolSide() + kSpacing + qCeil(fm.horizontalAdvance(text())), qMax(symbolSide(), qCeil(fm.height())));
}

void SymbolTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 6);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    const int side = symbolSide();
    // In a 20-pixel-high button the square starts at 2.5, which Symbols::paint() rounds to 3.
    Symbols::paint(&p, QRectF(0, (height() - side) / 2.0, side, side), m_symbol, ink, kSymbolSize, QFont::Medium);
    p.setFont(textFont());
    p.setPen(ink);
    // Starts at 21, after the 15-pixel symbol and the gap, as counted in sizeHint().
    p.drawText(QRect(side + kSpacing, 0, width() - side - kSpacing, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
