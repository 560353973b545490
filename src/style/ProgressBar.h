#pragma once

#include <QWidget>

/// A 9-point capsule track in accentDeep with an ink bar for a fraction of 0…1.
class ProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressBar(double fraction, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    /// The bar's width in `offered`: clamped to the track.
    static qreal barWidth(qreal offered, double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
};
