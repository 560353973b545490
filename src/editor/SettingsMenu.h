#pragma once

#include <QAbstractButton>

class LoginItem;
class QAction;
class QMenu;

/// The gear at the bottom of the sidebar; its menu holds "Launch at login".
class SettingsMenu : public QAbstractButton
{
    Q_OBJECT
public:
    /// `launchState` is the check mark's first value; after that the menu keeps its own.
    SettingsMenu(LoginItem *loginItem, bool launchState, QWidget *parent = nullptr);

    QMenu *menu() const { return m_menu; }
    QAction *launchAtLogin() const { return m_launch; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onToggled(bool on);

    LoginItem *m_loginItem;
    QMenu *m_menu;
    QAction *m_launch;
};
