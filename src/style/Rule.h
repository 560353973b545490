#pragma once

#include <QWidget>

/// A 1-point line across the offered width: ink when strong, hairline otherwise.
class Rule : public QWidget
{
    Q_OBJECT
public:
    explicit Rule(bool strong, QWidget *parent = nullptr);
    bool strong() const { return m_strong; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_strong;
};
