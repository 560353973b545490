/*
 * Paints a circled plus with a title to its right and reports the size that fits both. The size
 * hint and the painting share the same font and spacing constants, so a change to one must reach
 * the other. Mouse events pass through to whatever lies beneath.
 */
#include "style/PlusLabel.h"

#include "style/Symbols.h"
#include "style/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int kCircle = 20;
constexpr int kSpacing = 8;
QFont titleFont() { return Theme::system(12); }
} // namespace

PlusLabel::PlusLabel(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlusLabel::sizeHint() const
{
    const QFontMetricsF fm(titleFont());
    // Rounded up so the title is not cut: a 41.3 wide title gives 20 + 8 + 42 = 70. The height
    // never drops below the circle's.
    return QSize(kCircle + kSpacing + qCeil(fm.horizontalAdvance(m_title)), std::max(kCircle, qCeil(fm.height())));
}

void PlusLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    const QRectF circle(0, (height() - kCircle) / 2.0, kCircle, kCircle);
    p.setPen(QPen(ink, 1));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(&p, circle, QStringLiteral("plus"), ink, 10, QFont::DemiBold);
    p.setFont(titleFont());
    p.drawText(QRectF(kCircle + kSpacing, 0, width() - kCircle - kSpacing, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_title);
}
