/*
 * Paints the placeholder box of an empty group, a dashed outline around one centred line of text,
 * asking the theme for its colours at each paint.
 */
#include "editor/DropHint.h"

#include "style/Theme.h"

#include <QPainter>

DropHint::DropHint(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(80);
}

QString DropHint::text() const
{
    return tr("Drop apps here, or use / add apps.");
}

QSize DropHint::sizeHint() const
{
    return {200, 80};
}

void DropHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The dashes mark where apps may be dropped: the edge colour, 3:1 against the paper.
    QPen dash(Theme::color(Theme::Role::edge, this), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dash.setDashPattern({4, 4});
    dash.setMiterLimit(10);
    p.setPen(dash);
    // Half a pixel inward keeps the 1-wide line inside the widget: at 200 by 80 it runs from 0.5
    // to 199.5 and from 0.5 to 79.5.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(Theme::system(13));
    p.setPen(Theme::color(Theme::Role::muted, this));
    p.drawText(rect(), Qt::AlignCenter, text());
}
