#pragma once

#include "platform/FolderChooser.h"

#include <QList>
#include <QString>

/// A folder chooser that answers with a preset folder (or a cancel) and records what it was asked.
class FakeFolderChooser : public FolderChooser
{
public:
    struct Request
    {
        QString prompt;
        QString message;
        QString startFolder;
    };

    std::optional<QString> chooseFolder(const QString &prompt, const QString &message,
                                        const QString &startFolder) override
    {
        requests.append({prompt, message, startFolder});
        return answer;
    }
    void beep() override { ++beeps; }

    std::optional<QString> answer; ///< nothing: the user cancels
    QList<Request> requests;
    int beeps = 0;
};
