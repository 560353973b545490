/*
 * Makes the style sheet's bar width and the viewport's right margin stand in for each other, both
 * kGutter, switching whenever the bar's range changes.
 */
#include "style/GutterScrollArea.h"

#include <QScrollBar>

GutterScrollArea::GutterScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Content whose minimum width exceeds the viewport is cut off at the right, with no bar to
    // reach it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // palette() follows the scheme the bar is drawn in; dark is the theme's edge, 3:1 or more
    // against paper.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: palette(dark); border-radius: 3px; min-height: 28px;"
        " margin: 2px 2px 2px 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                                              .arg(kGutter));
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &GutterScrollArea::keepGutter);
    // No range change has been signalled yet, so the first margin is set here.
    keepGutter();
}

void GutterScrollArea::keepGutter()
{
    const QScrollBar *bar = verticalScrollBar();
    // Judged by range, not isVisible(), which is false until the window shows.
    const bool shown = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                       || (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
    // In a 300 px area the content gets 290 either way: 300 less the bar, or less the margin.
    const int right = shown ? 0 : kGutter;
    // Setting margins lays the area out again, which can change the range and call this again; an
    // unchanged margin ends that.
    if (viewportMargins().right() != right)
        setViewportMargins(0, 0, right, 0);
}
