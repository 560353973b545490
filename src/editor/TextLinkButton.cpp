/*
 * Paints underlined text as a button, dimmed while pressed and fixed at the size of its text.
 */
#include "editor/TextLinkButton.h"

#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>

TextLinkButton::TextLinkButton(const QString &text, const QFont &font, QWidget *parent)
    : QAbstractButton(parent), m_font(font)
{
    setText(text);
    // The underline goes on the button's own copy of the font, which both sizeHint and paintEvent
    // use, so the measured and the drawn text agree.
    m_font.setUnderline(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLinkButton::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    return QSize(qCeil(fm.horizontalAdvance(text())) + 1, qCeil(fm.height()));
}

void TextLinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, 4);
    if (isDown())
        p.setOpacity(0.55);
    p.setFont(m_font);
    p.setPen(Theme::color(Theme::Role::ink, this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}
