#pragma once

#include "control/BrowserProfile.h"
#include "editor/Binding.h"
#include "model/AppItem.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class CapsuleMenuButton;
class FolderChooser;
class QMenu;
class QVBoxLayout;
class UrlField;

/// One profile launch of a browser entry: which profile to open (Chromium and Firefox
/// families) and the URLs to open in it.
class ProfileLaunchEditor : public QWidget
{
    Q_OBJECT
public:
    ProfileLaunchEditor(Binding<ProfileLaunch> launch, const AppItem &item, bool canRemove,
                        std::function<void()> onRemove, QWidget *parent = nullptr);

    /// Re-reads the launch; URL rows are rebuilt only when their number changed, so that a
    /// field being typed in keeps its focus.
    void sync();

    void setProfile(const std::optional<QString> &dir);
    void grantAccess();
    void refreshProfiles();
    Binding<QString> urlBinding(qsizetype index) const;
    void removeUrl(qsizetype index);
    void addUrl();

    /// The profile menu's label: the profile's name, else its folder, else "Last used".
    static QString currentTitle(const ProfileLaunch &launch);
    /// A menu item: the name, then " · " and the e-mail when there is one.
    static QString menuTitle(const BrowserProfile &profile);

    int refreshCount() const { return m_refresh; }
    /// The profile menu, absent while the access link shows.
    QMenu *profileMenu() const { return m_menu; }
    QList<UrlField *> urlFields() const { return m_urlFields; }

    /// The folder chooser that "allow access" uses (tests); nullptr restores the dialog.
    static void setFolderChooser(FolderChooser *chooser);

    /// Which app (and which of its profile launches) this is, for names screen readers say.
    QString context() const;

private:
    void buildProfileLine();
    void buildUrlRows();

    Binding<ProfileLaunch> m_launch;
    AppItem m_item;
    bool m_canRemove;
    std::function<void()> m_onRemove;
    int m_refresh = 0;

    QVBoxLayout *m_layout;
    QWidget *m_profileLine = nullptr;
    CapsuleMenuButton *m_menuButton = nullptr;
    QPointer<QMenu> m_menu;
    QWidget *m_urlBox;
    QVBoxLayout *m_urlLayout;
    QList<UrlField *> m_urlFields;
};
