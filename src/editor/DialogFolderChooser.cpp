#include "editor/DialogFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace {

// A browser's data folder often does not exist yet; start where the user can walk to it.
QString nearestExistingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

} // namespace

std::optional<QString> DialogFolderChooser::chooseFolder(const QString &prompt, const QString &message,
                                                         const QString &startFolder)
{
    QFileDialog dialog(m_parent, message, nearestExistingFolder(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The editor may not be the active window when this is asked for; come to the front.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.size() != 1 || chosen.first().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(chosen.first());
}

void DialogFolderChooser::beep()
{
    QApplication::beep();
}
