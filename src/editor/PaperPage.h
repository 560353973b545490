#pragma once

#include <QWidget>

/// A plain widget filled with the Theme's paper colour.
class PaperPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
