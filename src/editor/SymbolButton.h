#pragma once

#include <QAbstractButton>
#include <QFont>

/// A plain button that is only a symbol, set like text at a size and weight, in ink.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, qreal pointSize, QFont::Weight weight, const QString &help,
                 QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QFont::Weight m_weight;
};
