#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include "editor/GroupDetailView.h"
#include "model/AppGroup.h"

class GroupList;
class GroupStore;
class LoginItem;
class QStackedLayout;
class RunningApps;
class SettingsMenu;
class QAbstractButton;
class QTimer;
class TextLabel;

/// The editor window's content: the sidebar of groups on the left, the selected group's
/// detail (or the invitation to create the first group) on the right.
class EditorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 480;
    EditorView(GroupStore *store, RunningApps *running, LoginItem *loginItem, QWidget *parent = nullptr);

    void newGroup();
    /// Puts the keyboard in the selected group's name field (a group just made is named first).
    void focusGroupName();
    /// Deletes the selected group at once (and saves), and offers "Undo" for kUndoMs.
    void deleteGroup();
    /// Puts the group deleted last back at its place, with its apps and shortcuts, and selects it.
    void undoDelete();
    static constexpr int kUndoMs = 10000;

    GroupList *groupList() const { return m_list; }
    /// The detail of the selected group; null while the empty state shows.
    GroupDetailView *detail() const { return m_detail; }
    bool showsEmptyState() const;
    SettingsMenu *settingsMenu() const { return m_settings; }
    /// The line saying that changes could not be saved; hidden while all is saved.
    TextLabel *saveNotice() const { return m_saveNotice; }
    /// The desktop's setup notice (SetupNotice) and its dismiss link; hidden while there is none.
    QWidget *setupNotice() const { return m_setupNotice; }
    /// The line saying which group was deleted, with its "Undo"; hidden when there is nothing to undo.
    QWidget *undoNotice() const { return m_undoNotice; }
    QAbstractButton *undoButton() const { return m_undoButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSidebar(LoginItem *loginItem);
    QWidget *buildEmptyState();
    void syncDetail();
    void syncSaveNotice();
    void syncSetupNotice();
    void endUndo();

    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    GroupList *m_list = nullptr;
    SettingsMenu *m_settings = nullptr;
    TextLabel *m_saveNotice = nullptr;
    QWidget *m_setupNotice = nullptr;
    TextLabel *m_setupText = nullptr;
    QStackedLayout *m_detailStack = nullptr;
    QWidget *m_empty = nullptr;
    QPointer<GroupDetailView> m_detail;
    std::optional<QUuid> m_detailID;

    struct Deleted
    {
        AppGroup group;
        int index = 0;
    };
    std::optional<Deleted> m_deleted;
    QWidget *m_undoNotice = nullptr;
    TextLabel *m_undoText = nullptr;
    QAbstractButton *m_undoButton = nullptr;
    QTimer *m_undoTimer = nullptr;
};
