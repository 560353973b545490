#include "editor/FieldColors.h"

#include "style/Theme.h"

#include <QLineEdit>

void FieldColors::apply(QLineEdit *edit)
{
    const QColor ink = Theme::color(Theme::Role::ink, edit);
    const QColor muted = Theme::color(Theme::Role::muted, edit);
    QPalette p = edit->palette();
    if (p.color(QPalette::Text) == ink && p.color(QPalette::PlaceholderText) == muted)
        return;
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, Theme::color(Theme::Role::accent, edit));
    p.setColor(QPalette::HighlightedText, Theme::color(Theme::Role::onAccent, edit));
    edit->setPalette(p);
}

void FieldColors::applyToCheckBox(QWidget *checkBox)
{
    const QColor ink = Theme::color(Theme::Role::ink, checkBox);
    const QColor field = Theme::color(Theme::Role::field, checkBox);
    QPalette p = checkBox->palette();
    if (p.color(QPalette::WindowText) == ink && p.color(QPalette::Base) == field)
        return;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, ink);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::Window, Theme::color(Theme::Role::paper, checkBox));
    p.setColor(QPalette::Button, field);
    checkBox->setPalette(p);
}
