#pragma once

#include <QWidget>

/// The 4-point ink frame over the group detail while a drag of files hovers over it.
class DropBorder : public QWidget
{
    Q_OBJECT
public:
    explicit DropBorder(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
