#pragma once

#include "control/RunningApps.h"
#include "model/AppGroup.h"
#include "style/ClickArea.h"

#include <functional>

class QMenu;

/// A group in the panel's list while another (or none) is expanded: its name, open shortcut
/// and apps, with an open-all button. A click elsewhere in the row expands it.
class CollapsedGroupRow : public ClickArea
{
    Q_OBJECT
public:
    CollapsedGroupRow(const AppGroup &group, const RunningApps *running, std::function<void()> onExpand,
                      std::function<void()> onEdit, QWidget *parent = nullptr);

    const AppGroup &group() const { return m_group; }
    /// The context menu as it would open now; the caller owns it.
    QMenu *createContextMenu(QWidget *parent = nullptr);
    /// Adds "Remember where these windows are" (save true) and "Forget" to the menu.
    void setLayoutActions(std::function<void(bool save)> onLayout) { m_onLayout = std::move(onLayout); }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    AppGroup m_group;
    int m_count;
    std::function<void()> m_onEdit;
    std::function<void(bool save)> m_onLayout;
};
