#pragma once

#include "control/RunningApps.h"
#include "model/AppItem.h"

#include <QAbstractButton>

class QMenu;
class RunningDot;

/// One app of a group: its 42-point icon (faded while hidden) with the profile badge, and
/// its running dot. A click opens the app; the context menu opens, hides or quits it.
class AppIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    AppIconButton(const AppItem &item, const RunningApps *running, QWidget *parent = nullptr);

    const AppItem &item() const { return m_item; }
    RunningApps::State state() const { return m_state; }

    /// The badge over the icon's corner: the number of profiles, the first letter of the
    /// only one, or nothing.
    static QString badgeText(const AppItem &item);
    /// The tooltip: the display name with " (hidden)" or " (open)" when it runs.
    static QString toolTipFor(const AppItem &item, RunningApps::State state);

    /// The context menu as it would open now; the caller owns it.
    QMenu *createContextMenu(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

    static constexpr int kWidth = 46;
    static constexpr int kIcon = 42;
    static constexpr int kHeight = kIcon + 4 + 6; // the running dot

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    AppItem m_item;
    RunningApps::State m_state;
    QString m_badge;
    RunningDot *m_dot;
};
