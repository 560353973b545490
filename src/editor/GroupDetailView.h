#pragma once

#include "model/GroupStore.h"
#include "platform/WorkspaceService.h"
#include "style/Theme.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include "style/GutterScrollArea.h"

#include <functional>

class AppRow;
class QAbstractButton;
class DropBorder;
class DropHint;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class RunningApps;
class ShortcutRecorder;
class TextLabel;
class TextLinkButton;

/// The editor's view of one group: its number, name, three shortcuts with any clash, its apps
/// (added from running apps, the installed-apps chooser or dropped desktop entries), and
/// group-wide open, hide and quit. Every edit is written to the store at once.
class GroupDetailView : public GutterScrollArea
{
    Q_OBJECT
public:
    GroupDetailView(GroupBinding group, GroupStore *store, RunningApps *running, QWidget *parent = nullptr);

    /// Adds the desktop entries at `paths` (see AppListEdits::add).
    int add(const QStringList &paths);
    void move(const QUuid &uid, int step);
    void removeApp(const QUuid &uid);
    /// Asks the installed-apps chooser and adds what the user picked.
    void chooseApps();
    /// The running apps the "add running app" menu offers now.
    QList<RunningApplication> runningRegularApps() const;
    /// The "add running app" menu, filled afresh.
    QMenu *runningAppMenu();

    /// "Group 03 / 12".
    static QString numberLine(int position, int count);
    QString numberText() const;
    QString countText() const;
    bool dropState() const { return m_dropState; }
    bool dropHintVisible() const;
    QList<AppRow *> appRows() const { return m_rowOrder; }
    /// The rules between app rows, one fewer than the rows.
    int ruleCount() const { return m_rowRules.size(); }
    ShortcutRecorder *recorder(GroupHotkeyAction action) const;
    /// The clash text under an action's row, empty when none shows.
    QString clashText(GroupHotkeyAction action) const;
    /// The "Use a free one" button under an action's row (shown while its shortcut fails).
    QAbstractButton *useFreeButton(GroupHotkeyAction action) const;
    /// The line under a row whose shortcut failed for `reason` (empty when none is known).
    static QString clashSentence(const QString &reason);
    /// The notice shown instead of clash texts when the session has no global shortcuts.
    QString unavailableNotice() const;
    /// Where the compositor binds Ostrel's commands itself (Sway, Hyprland) and Ostrel cannot
    /// claim keys: this group's binding lines, shown under the notice with a copy button;
    /// empty elsewhere.
    QString bindingLines() const;
    /// Puts bindingLines() on the clipboard, as the copy button does.
    void copyBindingLines();
    QLineEdit *nameField() const { return m_name; }
    /// The name's size in points, and the least it shrinks to for a long name.
    static constexpr int kNamePoints = 34;
    static constexpr int kNameMinPoints = 20;

    /// What "add apps" asks (tests); an empty function restores the installed-apps dialog.
    static void setAppChooser(std::function<QStringList(QWidget *)> chooser);

    /// Re-reads the group and the store.
    void sync();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ShortcutRow
    {
        GroupHotkeyAction action;
        ShortcutRecorder *recorder = nullptr;
        TextLabel *clash = nullptr;
        TextLinkButton *useFree = nullptr; ///< under a failing shortcut: one the desktop leaves free
    };

    QWidget *shortcutRow(const QString &title, const QString &hint, GroupHotkeyAction action);
    void syncApps();
    void syncTexts();
    void fitName();
    void setDropState(bool on);
    void replaceLabel(TextLabel *&label, const QString &text, Theme::Role role);
    QString placesText() const;

    GroupBinding m_group;
    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    bool m_dropState = false;

    TextLabel *m_number = nullptr;
    QLineEdit *m_name = nullptr;
    QList<ShortcutRow> m_shortcutRows;
    TextLabel *m_notice = nullptr;
    QWidget *m_bindings = nullptr; ///< the binding lines and their copy button
    TextLabel *m_bindingText = nullptr;
    QAbstractButton *m_copyBindings = nullptr;
    DropHint *m_dropHint = nullptr;
    QVBoxLayout *m_appsLayout = nullptr;
    QHash<QUuid, AppRow *> m_rows;
    QList<AppRow *> m_rowOrder;
    QList<QWidget *> m_rowRules;
    TextLabel *m_count = nullptr;
    TextLabel *m_placesNote = nullptr;
    TextLabel *m_placesError = nullptr; ///< why nothing could be remembered, until the next try
    QAbstractButton *m_rememberPlaces = nullptr;
    QAbstractButton *m_forgetPlaces = nullptr;
    DropBorder *m_border = nullptr;
    QPointer<QMenu> m_runningMenu;
    QList<QWidget *> m_groupButtons; ///< the footer's open, hide and quit
};
