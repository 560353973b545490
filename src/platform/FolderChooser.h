#pragma once

#include <QString>

#include <optional>

/// Asks the user for a folder, and sounds the desktop's alert; the two pieces of UI that
/// browser-profile discovery needs, kept behind an interface so that it stays testable.
class FolderChooser
{
public:
    virtual ~FolderChooser() = default;

    /**
     * Brings Ostrel to the front and lets the user pick exactly one folder in a modal
     * dialog that shows hidden files. `prompt` is the confirm button's text, `message` says
     * why Ostrel asks. The dialog opens at `startFolder`, or at its nearest existing parent
     * when it does not exist. Returns only after the user answered: the chosen folder's
     * absolute path, or nothing when the user cancelled.
     */
    virtual std::optional<QString> chooseFolder(const QString &prompt, const QString &message,
                                                const QString &startFolder) = 0;

    /** Sounds the desktop's alert once; returns at once. */
    virtual void beep() = 0;
};
