/*
 * Places one child button per app in a wrapping grid, moving them by hand on resize instead of
 * using a layout. heightForWidth() and resizeEvent() both take their column count from
 * columnsFor() and use the same spacings, which keeps the reported height in step with the real
 * positions.
 */
#include "panel/AppIconStrip.h"

#include "panel/AppIconButton.h"

#include <QCoreApplication>

namespace {
constexpr int kColumn = AppIconButton::kWidth;
constexpr int kColumnSpacing = 4;
constexpr int kRowSpacing = 6;
} // namespace

AppIconStrip::AppIconStrip(const QList<AppItem> &apps, const RunningApps *running, QWidget *parent) : QWidget(parent)
{
    for (const AppItem &item : apps)
        m_buttons.append(new AppIconButton(item, running, this));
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
    // The last column has no gap after it, so one gap is added before dividing by 46 + 4. A width
    // of 146 gives 150 / 50 = 3 columns; 145 gives 2.
    return qMax(1, (width + kColumnSpacing) / (kColumn + kColumnSpacing));
}

int AppIconStrip::heightForWidth(int width) const
{
    const int n = int(m_buttons.size());
    if (n == 0)
        return 0;
    // Rounds up so that a part-filled row counts: 7 buttons in 3 columns make (7 + 2) / 3 = 3
    // rows, which are 3 * 50 + 2 * 6 = 162 high.
    const int rows = (n + columnsFor(width) - 1) / columnsFor(width);
    return rows * AppIconButton::kHeight + (rows - 1) * kRowSpacing;
}

QSize AppIconStrip::sizeHint() const
{
    // Prefers one row of up to 6 columns, 296 wide, and wraps beyond that. An empty strip still
    // asks for one column's width, but no height.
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
