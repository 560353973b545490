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

/// Makes Tab under `root` follow reading order: the order of the layouts (top to bottom,
/// leading to trailing), whatever order the controls were made in. Rows made again later
/// would otherwise join the end of the chain, after the footer.
void followReadingOrder(QWidget *root);
/// Puts the Tab chain under `root` in reading order now.
void orderTabs(QWidget *root);

/// Gives the focus to the visible entry `step` places above (negative) or below `from`
/// (an entry or inside one) in its list, scrolling it into view. False when there is none.
bool moveBetweenEntries(QWidget *from, int step);

} // namespace KeyboardUse
