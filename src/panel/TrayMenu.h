#pragma once

#include <QMenu>

#include <functional>

class LoginItem;

/// The tray icon's right-click menu: the panel, the editor, launch at login and quit, as
/// Linux tray apps offer them.
class TrayMenu : public QMenu
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> showGroups;
        std::function<void()> editGroups;
        std::function<void()> quit;
    };

    TrayMenu(Actions actions, LoginItem *loginItem, QWidget *parent = nullptr);

    QAction *showGroupsAction() const { return m_show; }
    QAction *editGroupsAction() const { return m_edit; }
    QAction *launchAtLoginAction() const { return m_launch; }
    QAction *quitAction() const { return m_quit; }

private:
    void refreshLaunchState();
    void launchToggled(bool on);

    Actions m_actions;
    LoginItem *m_loginItem = nullptr;
    QAction *m_show = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_launch = nullptr;
    QAction *m_quit = nullptr;
};
