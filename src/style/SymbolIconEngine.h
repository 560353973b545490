#pragma once

#include <QIconEngine>
#include <QString>

/// An icon engine that draws a symbol in the ink colour of the widget it is painted in, so
/// one cached icon fits a light and a dark view alike.
class SymbolIconEngine : public QIconEngine
{
public:
    explicit SymbolIconEngine(QString symbol) : m_symbol(std::move(symbol)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol); }
    QString key() const override { return QStringLiteral("ostrel-symbol"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
};
