#pragma once

#include <QAbstractButton>

/// A 22-point square button showing a symbol in ink.
class SmallIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    SmallIconButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};
