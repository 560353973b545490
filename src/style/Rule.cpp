/*
 * Fills a widget one unit high with a single theme colour, looked up at each paint, and lets mouse
 * events pass through.
 */
#include "style/Rule.h"

#include "style/Theme.h"

#include <QPainter>

Rule::Rule(bool strong, QWidget *parent) : QWidget(parent), m_strong(strong)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Rule::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::color(m_strong ? Theme::Role::ink : Theme::Role::hairline, this));
}
