#pragma once

#include <QAbstractButton>

/// A rectangle that reports a single left click anywhere in it that no control inside
/// took. It is a button to the keyboard and to screen readers: Tab reaches it, Enter and
/// Space act, and its accessible name says what it is; it draws only its focus ring.
class ClickArea : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ClickArea(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
