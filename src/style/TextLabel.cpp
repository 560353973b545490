#include "style/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>

TextLabel::TextLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_role(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void TextLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap);
    setSizePolicy(wrap ? policy : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    updateGeometry();
    updateElidedToolTip();
}

void TextLabel::setSuffix(const QString &text, const QFont &font, qreal baselineOffset)
{
    m_suffix = text;
    m_suffixFont = font;
    m_suffixOffset = baselineOffset;
    updateGeometry();
    updateElidedToolTip();
}

// How far the raised run reaches above the main run's top.
int TextLabel::raise() const
{
    if (m_suffix.isEmpty())
        return 0;
    return qMax(0, qCeil(m_suffixOffset + QFontMetricsF(m_suffixFont).ascent() - QFontMetricsF(m_font).ascent()));
}

int TextLabel::baseline() const
{
    return raise() + qRound(QFontMetricsF(m_font).ascent());
}

QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    qreal w = fm.horizontalAdvance(m_text);
    if (!m_suffix.isEmpty())
        w += QFontMetricsF(m_suffixFont).horizontalAdvance(m_suffix);
    return QSize(qCeil(w) + 1, qCeil(fm.height()) + raise());
}

QSize TextLabel::minimumSizeHint() const
{
    // A one-line label may shrink and elide; a wrapping one keeps one word.
    return QSize(m_wrap ? 40 : 0, sizeHint().height());
}

int TextLabel::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    const QRectF r = QFontMetricsF(m_font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, m_text);
    return qCeil(r.height());
}

QString TextLabel::shownText() const
{
    const qreal suffixWidth = m_suffix.isEmpty() ? 0 : QFontMetricsF(m_suffixFont).horizontalAdvance(m_suffix);
    return QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, qMax<qreal>(0, width() - suffixWidth));
}

bool TextLabel::isElided() const
{
    return !m_wrap && shownText() != m_text;
}

void TextLabel::updateElidedToolTip()
{
    // A tooltip given by the caller stays; ours follows the width.
    if (!toolTip().isEmpty() && toolTip() != m_text)
        return;
    setToolTip(isElided() ? m_text : QString());
}

void TextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateElidedToolTip();
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Theme::color(m_role, this));
    p.setFont(m_font);
    if (m_wrap) {
        p.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        return;
    }
    const QFontMetricsF fm(m_font);
    const QString shown = shownText();
    const qreal base = baseline();
    p.drawText(QPointF(0, base), shown);
    if (!m_suffix.isEmpty()) {
        p.setFont(m_suffixFont);
        p.drawText(QPointF(fm.horizontalAdvance(shown), base - m_suffixOffset), m_suffix);
    }
}
