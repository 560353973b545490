/*
 * Adds two keyboard rules on top of Qt's: Enter clicks a focused button, and focus can step
 * between the entries of a list. The first is an event filter on the application object. The
 * second relies on dynamic properties: widgets are marked as list or entry, and each move looks
 * the marks up again, so no registry has to follow widgets being created or deleted.
 */
#include "style/KeyboardUse.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {

const char kListProperty[] = "ostrelEntryList";
const char kEntryProperty[] = "ostrelEntry";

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
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The keypad's Enter carries KeypadModifier, so that flag is ignored; Enter with Ctrl,
        // Shift or Alt passes through untouched.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || qobject_cast<QPushButton *>(button) || !button->hasFocus() || !button->isEnabled())
            return false;
        button->click();
        // Consumes the key press so that the button, or a parent, does not act on it a second
        // time.
        return true;
    }
};

// Walks up from `w`, itself included, to the nearest marked list; null when there is none.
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
    // Without an application object nothing is installed and `filter` stays null, so a later call
    // can still succeed.
    if (filter || !qApp)
        return;
    filter = new EnterActs(qApp);
    qApp->installEventFilter(filter);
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
    // findChildren follows the object tree, not the layout, so entries are ordered by their top
    // edge in the list's coordinates.
    std::sort(entries.begin(), entries.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    // `from` may be a control inside an entry, so the entry containing it counts as the current
    // one.
    const auto at = std::find_if(entries.cbegin(), entries.cend(), [from](QWidget *e) { return e == from || e->isAncestorOf(from); });
    if (at == entries.cend())
        return false;
    // There is no wrapping: with three entries, step 1 from index 2 gives 3 and returns false,
    // leaving the focus where it was.
    const qsizetype next = (at - entries.cbegin()) + step;
    if (next < 0 || next >= entries.size())
        return false;
    QWidget *target = entries.at(next);
    target->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // Only the nearest enclosing scroll area is scrolled.
    for (QWidget *p = target->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(target, 0, 0);
            break;
        }
    return true;
}
