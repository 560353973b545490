#pragma once

#include <QAbstractButton>

/// A plain button whose label is a symbol followed by text; the whole label is clickable.
class SymbolTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolTextButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};
