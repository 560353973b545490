#pragma once

#include <QAbstractButton>

/// A round symbol button: filled (ink circle, paper glyph) or outlined (ink ring and glyph).
/// Only the circle is clickable.
class CircleButton : public QAbstractButton
{
    Q_OBJECT
public:
    CircleButton(const QString &symbol, bool filled, int size, const QString &help, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    bool filled() const { return m_filled; }
    /// The symbol's font size: 0.4 of the diameter.
    qreal symbolPointSize() const { return 0.4 * m_size; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_symbol;
    bool m_filled;
    int m_size;
};
