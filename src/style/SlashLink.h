#pragma once

#include <QAbstractButton>

/// A text button reading "/ title", underlined, in ink.
class SlashLink : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SlashLink(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
