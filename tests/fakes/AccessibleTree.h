#pragma once

#include "style/TextLabel.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

/// One node a screen reader finds on screen.
struct AccessibleNode
{
    QAccessible::Role role;
    QString name;
    QObject *object;
    bool focusable;
};

/// Every node that shows, walked as AT-SPI walks it: from the window's interface down its
/// children, skipping what is invisible (and what lies under it).
inline QList<AccessibleNode> visibleAccessibleNodes(QWidget *window)
{
    QList<AccessibleNode> nodes;
    QList<QAccessibleInterface *> todo{QAccessible::queryAccessibleInterface(window)};
    while (!todo.isEmpty()) {
        QAccessibleInterface *a = todo.takeFirst();
        if (!a || !a->isValid() || a->state().invisible)
            continue;
        nodes.append({a->role(), a->text(QAccessible::Name), a->object(), bool(a->state().focusable)});
        for (int i = 0; i < a->childCount(); ++i)
            todo.append(a->child(i));
    }
    return nodes;
}

/// A control is what can be acted on or typed in; labels and groupings are not.
inline bool isControl(const AccessibleNode &node)
{
    switch (node.role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::PageTab:
        return true;
    default:
        return node.focusable;
    }
}

/// What a screen reader would miss or confuse in `window`: a painted text that shows but is
/// not in the tree under its own words, a control without a name, two controls of one name.
/// Empty when there is nothing.
inline QStringList accessibilityProblems(QWidget *window)
{
    QStringList problems;
    const QList<AccessibleNode> nodes = visibleAccessibleNodes(window);
    QSet<QObject *> reached;
    for (const AccessibleNode &n : nodes)
        reached.insert(n.object);
    for (TextLabel *label : window->findChildren<TextLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->height() == 0)
            continue;
        if (!reached.contains(label))
            problems << QStringLiteral("not in the tree: \"%1\"").arg(label->text());
        else if (QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name) != label->text())
            problems << QStringLiteral("read otherwise: \"%1\"").arg(label->text());
    }
    QHash<QString, int> names;
    for (const AccessibleNode &n : nodes) {
        if (!isControl(n))
            continue;
        if (n.name.trimmed().isEmpty())
            problems << QStringLiteral("a %1 without a name").arg(QString::fromLatin1(n.object->metaObject()->className()));
        else if (++names[n.name] == 2)
            problems << QStringLiteral("two controls named \"%1\"").arg(n.name);
    }
    return problems;
}

/// Records the announcements labels send while it lives, as a screen reader's bridge gets
/// them. Qt passes events to an update handler only while a bridge is active, and the
/// offscreen platform has none: the labels tell this log themselves.
class AccessibleEventLog
{
public:
    AccessibleEventLog()
    {
        TextLabel::setEventListener([this](QAccessibleEvent *event) {
            m_events.append({event->type(), QPointer<QObject>(event->object())});
        });
    }
    ~AccessibleEventLog() { TextLabel::setEventListener({}); }
    AccessibleEventLog(const AccessibleEventLog &) = delete;
    AccessibleEventLog &operator=(const AccessibleEventLog &) = delete;

    /// How often `object` was announced as an alert.
    int alerts(const QObject *object) const
    {
        int n = 0;
        for (const auto &[type, source] : m_events)
            n += type == QAccessible::Alert && source == object;
        return n;
    }
    /// The texts of the labels announced, in order.
    QStringList alertTexts() const
    {
        QStringList out;
        for (const auto &[type, source] : m_events)
            if (type == QAccessible::Alert)
                if (auto *label = qobject_cast<TextLabel *>(source.data()))
                    out << label->text();
        return out;
    }
    void clear() { m_events.clear(); }

private:
    QList<std::pair<QAccessible::Event, QPointer<QObject>>> m_events;
};
