/*
 * Shows a symbol in a widget of its own size; the size hint and the painting both derive the
 * square from the point size through Symbols::boxFor().
 */
#include "style/SymbolLabel.h"

#include "style/Symbols.h"
#include "style/Theme.h"

#include <QPainter>

SymbolLabel::SymbolLabel(const QString &symbol, qreal pointSize, QFont::Weight weight, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_pointSize(pointSize), m_weight(weight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolLabel::sizeHint() const
{
    // A point size of 13 gives 16.25, rounded to 16 just as Symbols::paint() does.
    const int side = qRound(Symbols::boxFor(m_pointSize));
    return {side, side};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(&p, rect(), m_symbol, Theme::color(Theme::Role::ink, this), m_pointSize, m_weight);
}
