#pragma once

#include <QAbstractButton>

class PlusLabel;

/// A plain button whose label is a PlusLabel ("Add URL", "Add another profile").
class PlusButton : public QAbstractButton
{
    Q_OBJECT
public:
    PlusButton(const QString &title, const QString &help, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PlusLabel *m_label;
};
