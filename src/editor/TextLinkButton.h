#pragma once

#include <QAbstractButton>
#include <QFont>

/// A plain button that is underlined text in ink.
class TextLinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    TextLinkButton(const QString &text, const QFont &font, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
};
