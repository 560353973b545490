/*
 * Carries a request for the editor through the store, the panel and the editor's callbacks, in
 * that order, and only logs when there is no editor to show.
 */
#include "app/AppActions.h"

#include "model/GroupStore.h"
#include "panel/StatusPanelController.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcActions) // defined with the group actions

AppActions &AppActions::shared()
{
    static AppActions hub;
    return hub;
}

void AppActions::openEditorToName(const QUuid &id)
{
    openEditor(id);
    // Comes after openEditor, so the window is asked to show before its field takes the keyboard.
    if (editor && focusGroupName)
        focusGroupName();
}

void AppActions::openEditor(std::optional<QUuid> id)
{
    qCInfo(lcActions) << "open editor, selecting" << (id ? id->toString() : QStringLiteral("nothing"));
    if (store)
        store->setEditorSelection(id);
    if (panel)
        panel->close();
    if (editor && showEditor)
        showEditor();
    else
        qCInfo(lcActions) << "no editor in this build";
}
