/*
 * Paints a shortcut as a capsule and keeps its tooltip and accessible name in step with its state.
 * Active is fixed at construction, while failed and waiting can change later; each change goes
 * through showNote(), which edits both texts and repaints. When both flags are set, failed decides
 * the look, though both notes stay in the texts.
 */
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
    setToolTip(hotkey.display());
    setAccessibleName(hotkey.display());
}

QSize ShortcutPill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    // 18 leaves 9 on each side of the centred text: a text 60.2 wide gives 61 + 18 = 79.
    return QSize(qCeil(fm.horizontalAdvance(m_text)) + 18, qCeil(fm.height()) + 4);
}

void ShortcutPill::setFailed(bool failed)
{
    // Repeated calls must stop here, or the note would be appended to the texts twice.
    if (failed == m_failed)
        return;
    m_failed = failed;
    showNote(tr(" (not working: another program holds it)"), failed);
}

void ShortcutPill::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    showNote(tr(" (waiting for your approval in the desktop's dialog)"), waiting);
}

void ShortcutPill::showNote(const QString &note, bool shown)
{
    if (shown) {
        // Appends to the current text, so the failed and waiting notes can stand together and be
        // removed in either order.
        setToolTip(toolTip() + note);
        setAccessibleName(accessibleName() + note);
    } else {
        // Removal matches the exact string, so a caller has to pass the same note it added.
        setToolTip(toolTip().remove(note));
        setAccessibleName(accessibleName().remove(note));
    }
    update();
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
    // These blocks run in order of precedence: each one replaces the pen and brush set before it.
    // A waiting pill loses its solid fill even when active.
    if (m_waiting && !m_failed) {
        // Not working yet, not refused either: a dotted muted outline.
        p.setPen(QPen(Theme::color(Theme::Role::muted, this), 1.2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
    }
    // An active failed pill keeps a fill, in danger, with outline and text in paper; an inactive
    // one has only the outline and text in danger.
    if (m_failed) {
        // Not to be mistaken for a working one: a dashed danger outline, the keys struck out.
        const QColor danger = Theme::color(m_active ? Theme::Role::paper : Theme::Role::danger, this);
        p.setPen(QPen(danger, 1.2, Qt::DashLine));
        p.setBrush(m_active ? QBrush(Theme::color(Theme::Role::danger, this)) : QBrush(Qt::NoBrush));
    }
    p.drawRoundedRect(r, radius, radius);
    QFont font = pillFont();
    font.setStrikeOut(m_failed);
    p.setFont(font);
    // The pen still holds the outline's style, so the text colour is chosen anew, with the same
    // precedence: failed, waiting, then active.
    if (m_failed)
        p.setPen(m_active ? Theme::color(Theme::Role::paper, this) : Theme::color(Theme::Role::danger, this));
    else if (m_waiting)
        p.setPen(Theme::color(Theme::Role::muted, this));
    else
        p.setPen(m_active ? Theme::color(Theme::Role::accent, this) : ink);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
