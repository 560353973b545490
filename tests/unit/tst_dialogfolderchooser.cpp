#include "editor/DialogFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TestDialogFolderChooser : public QObject
{
    Q_OBJECT

    // Runs `answer` on the folder dialog once it is up, from inside its modal loop.
    static void whenDialogShows(std::function<void(QFileDialog *)> answer)
    {
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(dialog);
            }
        });
        timer->start();
    }

private Q_SLOTS:
    // QFileDialog remembers its state in the user's QtProject.conf; keep that out of the real home.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void answersTheChosenFolder()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral(".config/chromium"))));
        QString title, accept, startedAt;
        bool showsHidden = false;
        whenDialogShows([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            accept = dialog->labelText(QFileDialog::Accept);
            startedAt = dialog->directory().absolutePath();
            showsHidden = dialog->filter().testFlag(QDir::Hidden);
            // The user walks into the folder and accepts it. selectFile() would be ignored while the
            // name field has the focus, which newer Qt gives it once the dialog is activated.
            dialog->setDirectory(root.filePath(QStringLiteral(".config/chromium")));
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept checks the folder
        });
        DialogFolderChooser chooser;
        // The start folder does not exist yet: the dialog opens at its nearest parent.
        const auto chosen = chooser.chooseFolder(QStringLiteral("Allow"), QStringLiteral("Pick it"),
                                                 root.filePath(QStringLiteral(".config/absent/deeper")));
        QCOMPARE(chosen, std::optional<QString>(root.filePath(QStringLiteral(".config/chromium"))));
        QCOMPARE(title, QStringLiteral("Pick it"));
        QCOMPARE(accept, QStringLiteral("Allow"));
        QCOMPARE(startedAt, root.filePath(QStringLiteral(".config")));
        QVERIFY(showsHidden);
    }

    void cancelAnswersNothing()
    {
        QTemporaryDir root;
        whenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
        DialogFolderChooser chooser;
        QCOMPARE(chooser.chooseFolder(QStringLiteral("Allow"), QStringLiteral("Pick it"), root.path()),
                 std::optional<QString>());
    }
};

QTEST_MAIN(TestDialogFolderChooser)
#include "tst_dialogfolderchooser.moc"
