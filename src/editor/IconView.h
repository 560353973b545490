#pragma once

#include <QIcon>
#include <QWidget>

/// An icon drawn at a fixed size, sharp at any device pixel ratio.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(const QIcon &icon, int side, QWidget *parent = nullptr);
    void setIcon(const QIcon &icon);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    int m_side;
};
