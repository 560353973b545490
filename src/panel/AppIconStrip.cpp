/*
 * Lays out a group's app buttons as a wrapping grid by hand, without a QLayout. The same column
 * formula serves the height reported to the parent layout and the positions set on resize, so both
 * break rows at the same button. The strip also filters its buttons' events: focus and arrow keys
 * pass through it first, and it moves a single Tab stop along the list to match.
 */
#include "panel/AppIconStrip.h"

#include "panel/AppIconButton.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
constexpr int kColumn = AppIconButton::kWidth;
constexpr int kColumnSpacing = 4;
constexpr int kRowSpacing = 6;
} // namespace

AppIconStrip::AppIconStrip(const QList<AppItem> &apps, const RunningApps *running, QWidget *parent) : QWidget(parent)
{
    for (const AppItem &item : apps) {
        auto *button = new AppIconButton(item, running, this);
        button->installEventFilter(this);
        m_buttons.append(button);
    }
    // A strip is one stop for Tab, as a toolbar is: a group of six apps would otherwise
    // take six Tabs to pass.
    makeCurrent(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AppIconStrip::nameAfterGroup(const QString &groupName)
{
    for (AppIconButton *button : std::as_const(m_buttons))
        button->setAccessibleName(QCoreApplication::translate("AppIconButton", "Open %1 (%2)")
                                      .arg(button->item().displayName(), groupName));
}

int AppIconStrip::columnsFor(int width)
{
    // The last column has no spacing after it, so one spacing is added before dividing by 50: a
    // width of 196 gives 4 columns, 195 gives 3.
    return qMax(1, (width + kColumnSpacing) / (kColumn + kColumnSpacing));
}

int AppIconStrip::heightForWidth(int width) const
{
    const int n = int(m_buttons.size());
    if (n == 0)
        return 0;
    // Rounds up to whole rows: 7 buttons at width 196 make (7 + 3) / 4 = 2 rows, 2 * 52 + 6 = 110
    // high.
    const int rows = (n + columnsFor(width) - 1) / columnsFor(width);
    return rows * AppIconButton::kHeight + (rows - 1) * kRowSpacing;
}

QSize AppIconStrip::sizeHint() const
{
    // Asks for one row of at most six icons, 6 * 46 + 5 * 4 = 296 wide; a seventh wraps.
    const int columns = qBound(1, int(m_buttons.size()), 6);
    const int width = columns * kColumn + (columns - 1) * kColumnSpacing;
    return {width, heightForWidth(width)};
}

QSize AppIconStrip::minimumSizeHint() const
{
    // Layouts take the least height of all children at once; the real height follows the
    // width through heightForWidth, so one row is the honest least.
    return {kColumn, m_buttons.isEmpty() ? 0 : AppIconButton::kHeight};
}

void AppIconStrip::resizeEvent(QResizeEvent *)
{
    const int columns = columnsFor(width());
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move((i % columns) * (kColumn + kColumnSpacing),
                           (i / columns) * (AppIconButton::kHeight + kRowSpacing));
}

void AppIconStrip::makeCurrent(qsizetype index)
{
    // Resetting the others in the same pass leaves at most one Tab stop. Without buttons this does
    // nothing, so the constructor may pass 0.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusPolicy(i == index ? Qt::TabFocus : Qt::NoFocus);
}

bool AppIconStrip::eventFilter(QObject *watched, QEvent *event)
{
    const qsizetype at = m_buttons.indexOf(static_cast<AppIconButton *>(watched));
    if (at < 0)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Focus can arrive by other ways than the keys below, so the Tab stop follows it; false
        // lets the button still handle the event.
        makeCurrent(at);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys may carry KeypadModifier, which is ignored; with any other modifier the key goes
    // on to the button.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qsizetype next = at;
    switch (key->key()) {
    case Qt::Key_Left: next = rtl ? at + 1 : at - 1; break;
    case Qt::Key_Right: next = rtl ? at - 1 : at + 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = m_buttons.size() - 1; break;
    default: return false;
    }
    if (next >= 0 && next < m_buttons.size() && next != at) {
        makeCurrent(next);
        m_buttons[next]->setFocus(Qt::OtherFocusReason);
    }
    return true; // at either end the keyboard stays
}
