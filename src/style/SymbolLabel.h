#pragma once

#include <QFont>
#include <QWidget>

/// A system symbol set like text at a font size and weight, in ink; not interactive.
class SymbolLabel : public QWidget
{
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, qreal pointSize, QFont::Weight weight, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QFont::Weight m_weight;
};
