#include "panel/CappedHeight.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

CappedHeight::CappedHeight(int max, QWidget *parent) : GutterScrollArea(parent), m_max(max)
{
    // Tab goes to the groups inside, not to the scroller around them.
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // see fitTo
    keepGutter();
    // The panel's paper shows through; the viewport would otherwise paint the field colour.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CappedHeight::setMax(int max)
{
    m_max = max;
}

int CappedHeight::capFor(std::optional<int> availableHeight)
{
    return availableHeight ? *availableHeight - 170 : 630;
}

int CappedHeight::capFor(const QScreen *screen)
{
    // The offscreen platform's screen is a stand-in, not a screen the user has.
    if (!screen || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return capFor(std::nullopt);
    return capFor(screen->availableGeometry().height());
}

int CappedHeight::contentHeight(int width) const
{
    const QWidget *content = widget();
    if (!content)
        return 0;
    const int h = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
    return h >= 0 ? h : content->sizeHint().height();
}

int CappedHeight::cappedHeight(int width) const
{
    return qMin(contentHeight(width), m_max);
}

// The panel's width is fixed, so the list's height is settled here once per change rather
// than through height-for-width negotiation, which box layouts only half honour.
void CappedHeight::fitTo(int width)
{
    // The scroll bar shows only when the content is taller than the cap, in the gutter kept
    // for it: the content keeps its width and wraps as it did.
    const int content = contentHeight(width);
    setVerticalScrollBarPolicy(content > m_max ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    keepGutter();
    setFixedHeight(qMin(content, m_max));
}
