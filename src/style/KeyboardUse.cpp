/*
 * Turns the nesting of layouts and widgets into a Tab chain, lets Enter click focused buttons, and
 * moves the focus between marked entries of a list. Dynamic properties on the widgets carry the
 * marks, so no registry has to be kept in step as widgets come and go. followReadingOrder() marks
 * a root and installs the application filter, which runs orderTabs() on the nearest marked
 * ancestor when Tab is pressed, before Qt moves the focus. moveBetweenEntries() works apart from
 * that chain, by the entries' vertical positions.
 */
#include "style/KeyboardUse.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>

#include <algorithm>

namespace {

const char kListProperty[] = "ostrelEntryList";
const char kEntryProperty[] = "ostrelEntry";
const char kOrderedProperty[] = "ostrelReadingOrder";

bool isTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

void collect(QWidget *w, const QWidget *root, QList<QWidget *> &stops, QSet<QWidget *> &seen);

void collectLayout(QLayout *layout, const QWidget *root, QList<QWidget *> &stops, QSet<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collect(w, root, stops, seen);
        else if (QLayout *inner = item->layout())
            collectLayout(inner, root, stops, seen);
    }
}

// Layout order first; children no layout places (moved by hand, a scroll area's page) follow
// in the order they were made, which is how such places fill.
void collect(QWidget *w, const QWidget *root, QList<QWidget *> &stops, QSet<QWidget *> &seen)
{
    // A dialog parented to a widget here has a Tab chain of its own, though root may itself be a
    // window. The seen set lets the passes below overlap without listing a stop twice.
    if ((w != root && w->isWindow()) || seen.contains(w))
        return;
    seen.insert(w);
    if (w != root && isTabStop(w))
        stops << w;
    if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget())
        collect(area->widget(), root, stops, seen);
    // A splitter has no layout, and its index order can differ from the order its children were
    // made in.
    if (auto *split = qobject_cast<QSplitter *>(w))
        for (int i = 0; i < split->count(); ++i)
            collect(split->widget(i), root, stops, seen);
    if (QLayout *layout = w->layout())
        collectLayout(layout, root, stops, seen);
    for (QObject *child : w->children())
        if (child->isWidgetType())
            collect(static_cast<QWidget *>(child), root, stops, seen);
}

class EnterActs : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && watched->isWidgetType()) {
            // Put in order just before Tab walks the chain: it stays right however the
            // rows changed since.
            for (QWidget *w = static_cast<QWidget *>(watched); w; w = w->parentWidget())
                if (w->property(kOrderedProperty).toBool()) {
                    // Only the innermost marked root is reordered; returning false then lets Qt do
                    // the move along the new chain.
                    KeyboardUse::orderTabs(w);
                    break;
                }
            return false;
        }
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Keypad Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter and the like
        // pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || qobject_cast<QPushButton *>(button) || !button->hasFocus() || !button->isEnabled())
            return false;
        // The click may delete the button, so nothing touches it afterwards; true keeps the key
        // from going further.
        button->click();
        return true;
    }
};

QWidget *listOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (p->property(kListProperty).toBool())
            return p;
    return nullptr;
}

} // namespace

void KeyboardUse::install()
{
    static EnterActs *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new EnterActs(qApp);
    qApp->installEventFilter(filter);
}

void KeyboardUse::followReadingOrder(QWidget *root)
{
    install();
    root->setProperty(kOrderedProperty, true);
    orderTabs(root);
}

void KeyboardUse::orderTabs(QWidget *root)
{
    QList<QWidget *> stops;
    QSet<QWidget *> seen;
    collect(root, root, stops, seen);
    // Stops A, B, C are linked as A to B, then B to C; fewer than two leave the chain alone.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void KeyboardUse::markEntry(QWidget *entry)
{
    entry->setProperty(kEntryProperty, true);
}

void KeyboardUse::markList(QWidget *list)
{
    list->setProperty(kListProperty, true);
}

bool KeyboardUse::moveBetweenEntries(QWidget *from, int step)
{
    QWidget *list = listOf(from);
    if (!list)
        return false;
    QList<QWidget *> entries;
    for (QWidget *w : list->findChildren<QWidget *>())
        if (w->property(kEntryProperty).toBool() && w->isVisible())
            entries << w;
    std::sort(entries.begin(), entries.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    // isAncestorOf() is false for the widget itself, hence the separate test for an entry passed
    // as from.
    const auto at = std::find_if(entries.cbegin(), entries.cend(), [from](QWidget *e) { return e == from || e->isAncestorOf(from); });
    if (at == entries.cend())
        return false;
    const qsizetype next = (at - entries.cbegin()) + step;
    // There is no wrapping: with three entries, index 2 and step 1 give 3, so the focus stays put
    // and the caller gets false.
    if (next < 0 || next >= entries.size())
        return false;
    QWidget *target = entries.at(next);
    target->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    for (QWidget *p = target->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(target, 0, 0);
            break;
        }
    return true;
}
