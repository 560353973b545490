/*
 * Paints a single symbol as a square button, dimmed while pressed. The size hint and the painting
 * use the same point size, so the box and the symbol change together.
 */
#include "editor/SymbolButton.h"

#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString &symbol, qreal pointSize, QFont::Weight weight, const QString &help,
                           QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_pointSize(pointSize), m_weight(weight)
{
    setToolTip(help);
    setFocusPolicy(Qt::TabFocus);
    // There is no text to read out, so the help text doubles as the accessible name;
    // ShortcutRecorder replaces it where several recorders show.
    setAccessibleName(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    const int side = qCeil(Symbols::boxFor(m_pointSize));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 6);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    Symbols::paint(&p, rect(), m_symbol, Theme::color(Theme::Role::ink, this), m_pointSize, m_weight);
}
