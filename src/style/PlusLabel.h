#pragma once

#include <QWidget>

/// A circled plus followed by a title, in ink; the label of a button placed elsewhere.
class PlusLabel : public QWidget
{
    Q_OBJECT
public:
    explicit PlusLabel(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
