/*
 * Lays out and paints a one-line input: a fixed slash label followed by a frameless line edit. The
 * edit draws no ground or border of its own, so the rounded box painted by the parent widget looks
 * like the field around both.
 */
#include "editor/UrlField.h"

#include "editor/FieldColors.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

UrlField::UrlField(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(6);
    auto *slash = new TextLabel(QStringLiteral("/"), Theme::system(12), Theme::Role::muted, this);
    slash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(slash);
    m_edit->setFrame(false);
    m_edit->setFont(Theme::system(12));
    m_edit->setPlaceholderText(QStringLiteral("mail.example.com"));
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field's ground shows through; colours follow the scheme at paint time.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Stretch 1 gives the edit all the width that the fixed slash leaves.
    row->addWidget(m_edit, 1);
}

void UrlField::paintEvent(QPaintEvent *)
{
    FieldColors::apply(m_edit);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on the path, so half a unit of inset keeps the outline inside: a
    // 100 by 30 widget draws from 0.5 to 99.5 across.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::color(Theme::Role::edge, this), 1)); // a field's outline must be seen: 3:1
    p.setBrush(Theme::color(Theme::Role::field, this));
    p.drawRoundedRect(r, 6, 6);
}
