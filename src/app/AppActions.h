#pragma once

#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class GroupStore;
class StatusPanelController;

/// The hub through which the panel reaches the editor: weak references to the panel, the
/// editor and the store, set once at start-up.
class AppActions
{
public:
    static AppActions &shared();

    QPointer<StatusPanelController> panel;
    QPointer<GroupStore> store;
    /// The editor window's owner. While it lives, `showEditor` brings its window up.
    QPointer<QObject> editor;
    std::function<void()> showEditor;

    /// Selects `id` in the editor (none clears the selection), closes the panel and shows
    /// the editor; each step is skipped when its object is gone.
    void openEditor(std::optional<QUuid> id);
    /// As openEditor, for a group just made: its name field takes the keyboard.
    void openEditorToName(const QUuid &id);
    std::function<void()> focusGroupName;

private:
    AppActions() = default;
};
