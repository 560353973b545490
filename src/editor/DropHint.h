#pragma once

#include <QWidget>

/// "Drop apps here, or use / add apps." in a dashed hairline box, shown while a group has no apps.
class DropHint : public QWidget
{
    Q_OBJECT
public:
    explicit DropHint(QWidget *parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
