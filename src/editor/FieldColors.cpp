/*
 * Copies the theme colours in force at a line edit into its palette, which Qt's style draws from.
 */
#include "editor/FieldColors.h"

#include "style/Theme.h"

#include <QLineEdit>

void FieldColors::apply(QLineEdit *edit)
{
    const QColor ink = Theme::color(Theme::Role::ink, edit);
    const QColor muted = Theme::color(Theme::Role::muted, edit);
    QPalette p = edit->palette();
    // Runs on each paint of the name field, and setPalette schedules another, so matching colours
    // must stop here.
    if (p.color(QPalette::Text) == ink && p.color(QPalette::PlaceholderText) == muted)
        return;
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, Theme::color(Theme::Role::accent, edit));
    p.setColor(QPalette::HighlightedText, Theme::color(Theme::Role::onAccent, edit));
    edit->setPalette(p);
}
