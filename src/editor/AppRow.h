#pragma once

#include "editor/Binding.h"
#include "model/AppItem.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class IconView;
class ProfileLaunchEditor;
class QVBoxLayout;
class RunningApps;
class RunningDot;
class TextLabel;

/// One app of a group in the editor: icon, name, running dot and remove button, a context
/// menu to move or remove it, and for a browser its profile launches and URLs.
class AppRow : public QWidget
{
    Q_OBJECT
public:
    AppRow(Binding<AppItem> item, std::function<void()> onRemove, std::function<void(int)> onMove,
           RunningApps *running, QWidget *parent = nullptr);

    /// Re-reads the entry. The browser options are rebuilt only when the launches themselves
    /// changed (added, removed, reordered), so typing in a URL field keeps its focus.
    void sync();

    /// Chromium or Firefox family: profiles can be chosen.
    static bool isProfileCapable(const AppItem &item) { return item.browserFamily().has_value(); }
    /// Any browser: profile-capable, or one that only takes URLs.
    static bool isBrowser(const AppItem &item) { return isProfileCapable(item) || item.isOtherBrowser(); }

    QList<ProfileLaunchEditor *> launchEditors() const { return m_launchEditors; }
    QWidget *browserOptions() const { return m_options; }
    /// The context menu's actions, in order ("Move up", "Move down", a separator, "Remove from group").
    QMenu *contextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void buildOptions();
    QList<QUuid> launchIds(const AppItem &item) const;

    Binding<AppItem> m_item;
    std::function<void()> m_onRemove;
    std::function<void(int)> m_onMove;
    QPointer<RunningApps> m_running;

    QVBoxLayout *m_layout;
    IconView *m_icon;
    TextLabel *m_name;
    RunningDot *m_dot;
    QWidget *m_options = nullptr;
    QList<ProfileLaunchEditor *> m_launchEditors;
    QList<QUuid> m_builtLaunches;
    QString m_builtName;
    QPointer<QMenu> m_menu;
};
