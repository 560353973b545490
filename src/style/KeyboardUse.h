#pragma once

class QWidget;

/// What the keyboard does across Ostrel's own controls, beyond Qt's Tab and Space.
namespace KeyboardUse {

/// Installs, once, an application-wide rule: Enter acts on a focused button as Space does
/// (Qt's push buttons keep their own default-button handling).
void install();

/// Marks `entry` as one of the entries of the nearest ancestor marked with markList().
void markEntry(QWidget *entry);
void markList(QWidget *list);

/// Gives the focus to the visible entry `step` places above (negative) or below `from`
/// (an entry or inside one) in its list, scrolling it into view. False when there is none.
bool moveBetweenEntries(QWidget *from, int step);

} // namespace KeyboardUse
