/*
 * Puts the button behaviour of QAbstractButton round a label that does the drawing and decides the
 * size.
 */
#include "editor/PlusButton.h"

#include "style/FocusRing.h"
#include "style/PlusLabel.h"

#include <QHBoxLayout>
#include <QPainter>

PlusButton::PlusButton(const QString &title, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_label(new PlusLabel(title, this))
{
    setText(title);
    setToolTip(help);
    setFocusPolicy(Qt::TabFocus);
    // An empty help text falls back to the title, so a screen reader has a name to say.
    setAccessibleName(help.isEmpty() ? title : help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks on the text go straight to the button beneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
}

QSize PlusButton::sizeHint() const
{
    return m_label->sizeHint();
}

void PlusButton::paintEvent(QPaintEvent *)
{
    // The label draws itself; the focus ring goes round it.
    QPainter p(this);
    const FocusRing ring(&p, this, 6);
}
