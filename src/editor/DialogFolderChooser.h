#pragma once

#include "platform/FolderChooser.h"

class QWidget;

/// Asks for a folder with a modal QFileDialog and beeps through QApplication.
class DialogFolderChooser : public FolderChooser
{
public:
    explicit DialogFolderChooser(QWidget *parent = nullptr) : m_parent(parent) {}

    std::optional<QString> chooseFolder(const QString &prompt, const QString &message,
                                        const QString &startFolder) override;
    void beep() override;

private:
    QWidget *m_parent;
};
