#include "style/TextLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>

namespace {

// The text is painted, so screen readers learn it here: as a label's name, or a heading's,
// or an alert's.
class TextLabelAccessible : public QAccessibleWidget
{
public:
    explicit TextLabelAccessible(TextLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    // Worked out on each call, so later changes to the flags count; an alert wins over a heading
    // when both are set.
    QAccessible::Role role() const override
    {
        const auto *label = static_cast<const TextLabel *>(widget());
        if (label->isAlert())
            return QAccessible::AlertMessage;
        return label->isHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const TextLabel *>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        // The tooltip serves as description unless it only repeats the text, as an elided label's
        // own tooltip does.
        if (t == QAccessible::Description && label->accessibleDescription().isEmpty())
            return label->toolTip() == label->text() ? QString() : label->toolTip();
        return QAccessibleWidget::text(t);
    }
};

std::function<void(QAccessibleEvent *)> gEventListener;

QAccessibleInterface *textLabelFactory(const QString &className, QObject *object)
{
    // Qt also asks with the names of base classes, so a subclass of TextLabel matches too; null
    // leaves the object to other factories.
    if (className == QLatin1String("TextLabel") && object && object->isWidgetType())
        return new TextLabelAccessible(static_cast<TextLabel *>(object));
    return nullptr;
}

} // namespace

TextLabel::TextLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_role(role)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(textLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString &text)
{
    // An unchanged text sends no events, so an alert set twice is told once; announce() is the way
    // to repeat it.
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    send(&named);
    // An alert changed while hidden is left to showEvent(), which compares the text with
    // m_announced.
    if (m_text.isEmpty())
        m_announced.clear(); // the same line coming back later is news again
    else if (m_alert && isVisible())
        announce();
}

void TextLabel::announce()
{
    if (m_text.isEmpty() || !isVisible())
        return;
    // Screen readers speak an alert as it shows: a new text on a line already shown is
    // told as the line showing again.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    send(&shown);
    sendAlert();
}

void TextLabel::sendAlert()
{
    // Stored before sending, so that a listener asking wasAnnounced() already gets true.
    m_announced = m_text;
    QAccessibleEvent alert(this, QAccessible::Alert);
    send(&alert);
}

// The events live on the callers' stacks, so a listener must not keep the pointer.
void TextLabel::send(QAccessibleEvent *event)
{
    QAccessible::updateAccessibility(event);
    if (gEventListener)
        gEventListener(event);
}

void TextLabel::setEventListener(std::function<void(QAccessibleEvent *)> listener)
{
    gEventListener = std::move(listener);
}

// An alert "Saved" that is shown, hidden and shown again is told once, because its text still
// equals m_announced.
void TextLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt tells of the showing itself.
    if (m_alert && !m_text.isEmpty() && m_text != m_announced)
        sendAlert();
}

void TextLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap);
    // A fixed height would keep layouts from using heightForWidth(), so wrapping needs the other
    // policy.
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
    // With an offset of 5 and ascents of 10 for the suffix and 13 for the text, the suffix reaches
    // 2 higher; a lower one adds 0, not a negative height.
    return qMax(0, qCeil(m_suffixOffset + QFontMetricsF(m_suffixFont).ascent() - QFontMetricsF(m_font).ascent()));
}

int TextLabel::baseline() const
{
    // The main run moves down by raise(), so that the suffix is not cut off at the top.
    return raise() + qRound(QFontMetricsF(m_font).ascent());
}

QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    qreal w = fm.horizontalAdvance(m_text);
    if (!m_suffix.isEmpty())
        w += QFontMetricsF(m_suffixFont).horizontalAdvance(m_suffix);
    // The spare pixel keeps rounding from eliding a label that gets exactly this width.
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
    // The huge height leaves only the width to limit the text. The suffix is not counted, as
    // paintEvent() draws none when wrapping.
    const QRectF r = QFontMetricsF(m_font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, m_text);
    return qCeil(r.height());
}

QString TextLabel::shownText() const
{
    const qreal suffixWidth = m_suffix.isEmpty() ? 0 : QFontMetricsF(m_suffixFont).horizontalAdvance(m_suffix);
    const QFontMetricsF metrics(m_font);
    const qreal room = qMax<qreal>(0, width() - suffixWidth);
    const QString middle = metrics.elidedText(m_text, Qt::ElideMiddle, room);
    // In very little room a middle cut keeps a letter or two of each end ("C…s"): the start
    // alone says more then.
    if (middle != m_text && middle.size() < 10)
        return metrics.elidedText(m_text, Qt::ElideRight, room);
    return middle;
}

bool TextLabel::isElided() const
{
    return !m_wrap && shownText() != m_text;
}

// A tooltip is told apart by its content: one that is empty or equals the text counts as the
// label's own and may be replaced or removed.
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
        // Follows the text as shown, ellipsis included; y grows downwards, so subtracting the
        // offset raises the suffix.
        p.drawText(QPointF(fm.horizontalAdvance(shown), base - m_suffixOffset), m_suffix);
    }
}
