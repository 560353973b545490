/*
 * Checks the atomic file writer against a real temporary folder: what ends up in the target, its
 * permission bits, and what lies beside it. init() puts the same small file back before each test
 * function, so the functions don't depend on each other's content. Each one then calls
 * AtomicFile::write() with a producer that feeds a sink, or with ready bytes, and compares the
 * folder afterwards. A refused write must leave the old bytes in place and report an error.
 */
#include "model/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

QByteArray contents(const QString &path)
{
    // The marker differs from the contents compared below, so a missing file fails the comparison
    // instead of passing for an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("groups.json"));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // The mode is set outright because the one a new file gets depends on the umask of the
        // test run.
        QCOMPARE(::chmod(QFile::encodeName(m_path).constData(), 0640), 0);
    }

    void writesThePiecesAndKeepsTheMode()
    {
        QString error;
        // The empty middle piece must count as a success: a false from it would stop the && chain
        // before "two".
        QVERIFY(AtomicFile::write(m_path, [](const AtomicFile::Sink &sink) { return sink("one ") && sink("") && sink("two"); }, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(contents(m_path), QByteArray("one two"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("groups.json")});
        // The mark that tells a cut-off save's leftover does not stay on the real file.
        char mark[16];
        QCOMPARE(::getxattr(QFile::encodeName(m_path).constData(), "user.ostrel", mark, sizeof mark), ssize_t(-1));
    }

    void aProducerGivingUpChangesNothing()
    {
        QString error;
        // The sink has taken bytes before the producer returns false, so this is a save given up
        // halfway, not one that never began.
        QVERIFY(!AtomicFile::write(m_path, [](const AtomicFile::Sink &sink) { return sink("partial") && false; }, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(contents(m_path), QByteArray("old"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("groups.json")});
    }

    // A loop of links is refused, not followed for ever, and changes nothing.
    void aLinkLoopIsRefused()
    {
        const QString a = m_dir.filePath(QStringLiteral("loop-a")), b = m_dir.filePath(QStringLiteral("loop-b"));
        // These links stay in m_dir for later functions; QDir::Files does not list them, as they
        // lead to no file.
        QVERIFY(QFile::link(b, a));
        QVERIFY(QFile::link(a, b));
        QString error;
        QVERIFY(!AtomicFile::write(a, QByteArray("new"), &error));
        QVERIFY2(error.contains(QStringLiteral("symbolic links")), qPrintable(error));
        QVERIFY(QFileInfo(a).isSymLink() && QFileInfo(b).isSymLink());
        QVERIFY(AtomicFile::resolveLinks(a).isEmpty());
    }

    // Refused at the last moment (the file changed under the writer): the old file stays,
    // nothing is left beside it, and the caller can tell this from a failed write.
    void aRefusedCommitChangesNothing()
    {
        QString error;
        bool overtaken = false;
        int seen = -1;
        const auto refuse = [&seen](int fd) {
            seen = fd;
            return false;
        };
        QVERIFY(!AtomicFile::write(m_path, [](const AtomicFile::Sink &sink) { return sink("new"); }, &error, refuse, &overtaken));
        QVERIFY(overtaken);
        QVERIFY(seen >= 0);
        QCOMPARE(contents(m_path), QByteArray("old"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("groups.json")});
        // overtaken is still true from the refused call, so the check below also shows that a good
        // write resets it.
        QVERIFY(AtomicFile::write(m_path, [](const AtomicFile::Sink &sink) { return sink("new"); }, &error,
                                  [](int) { return true; }, &overtaken));
        QVERIFY(!overtaken);
        QCOMPARE(contents(m_path), QByteArray("new"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
