#include "style/ShortcutPill.h"

#include "hotkeys/Hotkey.h"
#include "style/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
QFont pillFont() { return Theme::system(12, QFont::Medium); }
} // namespace

ShortcutPill::ShortcutPill(const QString &text, bool active, QWidget *parent)
    : QWidget(parent), m_text(text), m_active(active)
{
    // Clicks are not taken (QWidget passes them on to the row), but hovering shows the tooltip.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ShortcutPill::ShortcutPill(const Hotkey &hotkey, bool active, QWidget *parent)
    : ShortcutPill(hotkey.display(), active, parent)
{
    setToolTip(hotkey.spelledOut());
    setAccessibleName(hotkey.spelledOut());
}

QSize ShortcutPill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    return QSize(qCeil(fm.horizontalAdvance(m_text)) + 18, qCeil(fm.height()) + 4);
}

void ShortcutPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::color(Theme::Role::ink, this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    if (m_active) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(r, radius, radius);
    p.setFont(pillFont());
    p.setPen(m_active ? Theme::color(Theme::Role::accent, this) : ink);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
