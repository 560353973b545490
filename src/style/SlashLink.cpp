/*
 * Draws a text button by hand; sizeHint() and paintEvent() both take their font from linkFont(),
 * so the measured size fits the drawn text.
 */
#include "style/SlashLink.h"

#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {
QFont linkFont()
{
    QFont f = Theme::system(13);
    f.setUnderline(true);
    return f;
}
} // namespace

SlashLink::SlashLink(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(QCoreApplication::translate("SlashLink", "/ %1").arg(title));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title); // the slash is drawn, not said
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SlashLink::sizeHint() const
{
    const QFontMetricsF fm(linkFont());
    // Rounded up, with a spare pixel for the underlined text: an advance of 50.2 becomes 51, and
    // the width 52.
    return QSize(qCeil(fm.horizontalAdvance(text())) + 1, qCeil(fm.height()));
}

void SlashLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 4);
    if (isDown())
        p.setOpacity(0.55);
    p.setFont(linkFont());
    p.setPen(Theme::color(Theme::Role::ink, this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}
