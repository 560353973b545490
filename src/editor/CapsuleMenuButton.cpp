/*
 * Sizes and paints an outlined pill holding a title and a chevron, and opens the menu under it on
 * a click. sizeHint and paintEvent measure with the same font, gap and chevron box, so a change of
 * layout in one must be matched in the other.
 */
#include "editor/CapsuleMenuButton.h"

#include "style/Symbols.h"
#include "style/Theme.h"
#include "style/FocusRing.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

namespace {
QFont titleFont() { return Theme::system(12); }
constexpr qreal kChevronSize = 9;
qreal chevronBox() { return Symbols::boxFor(kChevronSize); }
qreal gap() { return 2 * QFontMetricsF(titleFont()).horizontalAdvance(u' '); }
} // namespace

CapsuleMenuButton::CapsuleMenuButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Nothing opens until a menu is set. popup returns at once, and the point given is the
        // button's lower left corner.
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
}

QSize CapsuleMenuButton::sizeHint() const
{
    const QFontMetricsF fm(titleFont());
    const qreal w = fm.horizontalAdvance(text()) + gap() + chevronBox();
    // The 24 is 12 of padding on both sides, matching the text's start at 12 in paintEvent.
    return QSize(qCeil(w) + 24, qCeil(fm.height()) + 10);
}

void CapsuleMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const FocusRing ring(&p, this, height() / 2.0);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.55);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    // Half a pixel in, so the 1-wide outline is not cut at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const QFontMetricsF fm(titleFont());
    const qreal textWidth = fm.horizontalAdvance(text());
    const QRectF textRect(12, 0, textWidth + 1, height());
    p.setFont(titleFont());
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    const qreal box = chevronBox();
    Symbols::paint(&p, QRectF(12 + textWidth + gap(), (height() - box) / 2, box, box), QStringLiteral("chevron.down"), ink,
                   kChevronSize, QFont::DemiBold);
}
