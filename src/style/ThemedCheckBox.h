#pragma once

#include <QCheckBox>

/// A check box drawn in the Theme's colours rather than by Qt's style, whose box edge
/// vanishes on a dark palette: the box's edge keeps 3:1 against the field in both schemes,
/// and a focus ring shows where the keyboard is.
class ThemedCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    static constexpr int kBox = 16;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The box's rectangle in the widget.
    QRect boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};
