/*
 * Paints a fixed square button from a symbol name; the help text serves as both tooltip and
 * accessible name, since no text is drawn.
 */
#include "style/SmallIconButton.h"

#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QPainter>

SmallIconButton::SmallIconButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setToolTip(help);
    setFixedSize(22, 22);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(help);
}

void SmallIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 6);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity applies only to later drawing, so it is set before the symbol.
    if (isDown())
        p.setOpacity(0.55);
    Symbols::paint(&p, rect(), m_symbol, Theme::color(Theme::Role::ink, this), 12, QFont::Medium);
}
