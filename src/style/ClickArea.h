#pragma once

#include <QWidget>

/// A rectangle that reports a single left click anywhere in it that no control inside
/// took; it draws nothing itself.
class ClickArea : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
