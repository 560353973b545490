/*
 * Asks Theme for the colour at each paint, not once at construction.
 */
#include "editor/PaperPage.h"

#include "style/Theme.h"

#include <QPainter>

void PaperPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::color(Theme::Role::paper, this));
}
