#pragma once

#include "hotkeys/Hotkey.h"

#include <QPoint>
#include <QUuid>
#include <QWidget>

/// One group in the editor's sidebar: its number, name and open shortcut. The selected row
/// has the accent background and is drawn in the light scheme. A click selects; a drag
/// carries the row's position to the list, which reorders. Tab reaches it; Enter or Space
/// selects, Up and Down step to the neighbouring group, Alt+Up and Alt+Down move the group.
/// Screen readers see a list item, selected or not, that their "press" action selects.
class GroupRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *mimeType = "application/x-ostrel-group-row";

    GroupRow(int position, const QUuid &id, const QString &name, const std::optional<Hotkey> &shortcut, bool selected,
             QWidget *parent = nullptr);

    QUuid id() const { return m_id; }
    int position() const { return m_position; }
    bool isSelected() const { return m_selected; }
    /// "01", "02" … "99", then "100" on.
    static QString number(int position);
    /// What a click does: asks the list to select this row's group.
    void select() { Q_EMIT clicked(m_id); }

Q_SIGNALS:
    void clicked(const QUuid &id);
    /// Up (-1) or Down (+1) was pressed on the row.
    void stepRequested(int step);
    /// Alt+Up (-1) or Alt+Down (+1): the group moves one place.
    void moveRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_position;
    QUuid m_id;
    bool m_selected;
    QPoint m_pressPos;
    bool m_pressed = false;
};
