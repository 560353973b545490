#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class CappedHeight;
class GroupStore;
class RunningApps;
class TextLabel;

/// The panel's content: the header with a new-group button, the groups (one expanded as a
/// card, the others as rows) or an invitation to create the first, and a footer with
/// "Edit groups" and quit. Rebuilt from the store and the tracker whenever they change.
class MenuPanel : public QWidget
{
    Q_OBJECT
public:
    using OpenEditor = std::function<void(std::optional<QUuid>)>;

    MenuPanel(GroupStore *store, RunningApps *running, QWidget *parent = nullptr);

    static constexpr int kWidth = 380;
    /// The width inside the 18-point side padding.
    static constexpr int kContentWidth = kWidth - 2 * 18;

    /// Where the panel's editor actions go (the action hub in the program).
    void setOpenEditor(OpenEditor openEditor) { m_openEditor = std::move(openEditor); }
    /// Where a group made by "+" goes to be named; the editor actions' way when unset.
    void setNameNewGroup(std::function<void(const QUuid &)> nameNewGroup) { m_nameNewGroup = std::move(nameNewGroup); }
    /// What "quit" does; the application's quit unless replaced.
    /// What "quit" does once confirmed: the first activation asks, a second one within
    /// kQuitConfirmMs quits.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    static constexpr int kQuitConfirmMs = 4000;

    /// Expands the group, or collapses it when it is the expanded one.
    void toggle(const QUuid &id);
    /// Saves (or forgets) where the group's windows are.
    void rememberPlaces(const QUuid &id, bool save);
    /// A picture shows every group: no cap, no scroll bar (snapshots).
    void setUncapped(bool uncapped);
    /// The height the panel needs at its fixed width, after any pending layout change.
    int idealHeight();
    /// The keyboard on the first group, or, without groups, on no control: Enter on a panel
    /// just opened must not make a group.
    void focusFirstGroup();

    /// The list of rows and cards, or null while there are no groups (tests look inside).
    QWidget *listContent() const;
    CappedHeight *list() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    /// The line saying that changes could not be saved; hidden while all is saved.
    TextLabel *saveNotice() const { return m_saveNotice; }
    /// The desktop's setup notice (SetupNotice) and its dismiss link; hidden while there is none.
    QWidget *setupNotice() const { return m_setupNotice; }

public Q_SLOTS:
    void rebuild();
    /// Marks the pills of shortcuts that could not be registered.
    void markFailedShortcuts();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildList();
    void newGroup();
    void openEditor(std::optional<QUuid> id);
    void syncSaveNotice();
    void syncSetupNotice();

    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    OpenEditor m_openEditor;
    std::function<void(const QUuid &)> m_nameNewGroup;
    std::function<void()> m_quit;
    QWidget *m_empty = nullptr;
    CappedHeight *m_list = nullptr;
    TextLabel *m_saveNotice = nullptr;
    QWidget *m_setupNotice = nullptr;
    TextLabel *m_setupText = nullptr;
    bool m_uncapped = false;
};
