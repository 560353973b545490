#pragma once

#include "control/RunningApps.h"
#include "model/AppGroup.h"

#include <QWidget>

#include <functional>

class QMenu;
struct LaunchFailure;

/// The one expanded group: an accent block with its name in large type, how many of its
/// apps are open with a bar, its apps, and open, hide and quit for the whole group. Always
/// drawn in the light colours, also in a dark panel.
class ExpandedGroupCard : public QWidget
{
    Q_OBJECT
public:
    ExpandedGroupCard(const AppGroup &group, const RunningApps *running, std::function<void()> onCollapse,
                      std::function<void()> onEdit, QWidget *parent = nullptr);

    const AppGroup &group() const { return m_group; }
    /// "3 of 4 open".
    static QString countText(int count, int total);
    /// The bar's fraction: count ÷ total, 0 for a group without apps.
    static double fraction(int count, int total);
    /// The card's line for an app that failed to start at the group's last open.
    static QString failureText(const LaunchFailure &failure);
    static QString hideToolTip(const AppGroup &group);
    static QString quitToolTip(const AppGroup &group);

    QMenu *createContextMenu(QWidget *parent = nullptr);
    /// Adds "Remember where these windows are" (save true) and "Forget" to the menu.
    void setLayoutActions(std::function<void(bool save)> onLayout) { m_onLayout = std::move(onLayout); }
    /// The clickable header that collapses the card.
    QWidget *header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    AppGroup m_group;
    std::function<void()> m_onEdit;
    std::function<void(bool save)> m_onLayout;
    QWidget *m_header = nullptr;
};
