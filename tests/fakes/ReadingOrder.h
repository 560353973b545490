#pragma once

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>

/// Every widget Tab visits from the focused one (or the window's first), once round.
inline QList<QWidget *> tabRound(QWidget *window)
{
    QList<QWidget *> chain;
    // A window holding the keyboard itself is no stop: the round starts at its first.
    if (!QApplication::focusWidget() || !(QApplication::focusWidget()->focusPolicy() & Qt::TabFocus))
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    for (int i = 0; i < 200; ++i) {
        QWidget *w = QApplication::focusWidget();
        if (!w || chain.contains(w))
            break;
        chain << w;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return chain;
}

/// The chain turned round to begin at `first`.
inline QList<QWidget *> startingAt(QList<QWidget *> chain, QWidget *first)
{
    const qsizetype at = chain.indexOf(first);
    if (at > 0)
        chain = chain.mid(at) + chain.first(at);
    return chain;
}

inline QString describeStop(QWidget *w)
{
    const QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return QStringLiteral("\"%1\" at %2,%3 %4×%5").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/// Whether a reader meets `a` before `b`: a container before what it holds, a line above
/// before a line below, and on one line the left before the right.
inline bool readBefore(QWidget *a, QWidget *b)
{
    if (a->isAncestorOf(b))
        return true;
    if (b->isAncestorOf(a))
        return false;
    const QRect ra(a->mapTo(a->window(), QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(b->window(), QPoint(0, 0)), b->size());
    if (ra.bottom() < rb.top())
        return true;
    if (rb.bottom() < ra.top())
        return false;
    return ra.left() <= rb.left();
}

/// The steps of `chain` that go against reading order, one line each.
inline QStringList readingOrderFaults(const QList<QWidget *> &chain)
{
    QStringList faults;
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (!readBefore(chain.at(i - 1), chain.at(i)))
            faults << describeStop(chain.at(i - 1)) + QStringLiteral(" then ") + describeStop(chain.at(i));
    return faults;
}
