/*
 * Builds trees of .desktop files in a temporary directory and checks what DesktopEntryIndex makes
 * of them. Data folders are handed over in order of precedence, and entries are looked up by ID,
 * by window class, by executable name or by reading a single file. The environment (desktop name,
 * language) and the two main folders are set up once, before the shared index is made. Tests that
 * need other entries write them to a folder of their own and make their own index there. The last
 * two tests change folders under a living index and wait for its signal.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include "model/AppItem.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Puts the group header in front of the body, so callers pass only the keys. Missing parent
// folders are made too. A failed QVERIFY marks the running test as failed but leaves only this
// helper; the caller goes on.
void write(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\n" + body);
}

// The program is the name in lower case: app("Kate") gives "Exec=kate %U". Whatever is passed as
// extra follows as whole lines and has to bring its own line ends.
QByteArray app(const QByteArray &name, const QByteArray &extra = {})
{
    return "Type=Application\nName=" + name + "\nExec=" + name.toLower() + " %U\n" + extra;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the selection.
QStringList ids(const QList<DesktopApp> &apps)
{
    QStringList out;
    for (const DesktopApp &a : apps)
        out.append(a.id);
    return out;
}

} // namespace

class TestDesktopIndex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void resolvesIds_data();
    void resolvesIds();
    void listsVisibleApplications();
    void readsFields();
    void matchesWindowClasses_data();
    void matchesWindowClasses();
    void matchesExecutables_data();
    void matchesExecutables();
    void readsAnyEntryFile();
    void honoursTryExecOfAnyEntryFile_data();
    void honoursTryExecOfAnyEntryFile();
    void rebuildsWhenAFileAppears();
    void rebuildsWhenApplicationsFolderAppears();

private:
    // Each test that writes its own entries uses another subfolder (fields, wm, exec, loose, and
    // so on), which keeps them out of the shared index below.
    QTemporaryDir m_tmp;
    QString m_home, m_sys;
    // Made once, after its files are written, and shared by the tests for IDs and for the visible
    // list. No later test writes below m_home or m_sys, so both see the same entries in whatever
    // order they run.
    std::unique_ptr<DesktopEntryIndex> m_index;
};

void TestDesktopIndex::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The variable is a list split by colons. GNOME as its second part must still count, both for
    // OnlyShowIn and for NotShowIn.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // LC_ALL and LC_MESSAGES take precedence over LANG. If the caller had set either, the German
    // names expected below would not be chosen.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "de_DE.UTF-8");
    m_home = m_tmp.filePath("home");
    m_sys = m_tmp.filePath("sys");
    const QString h = m_home + "/applications/", s = m_sys + "/applications/";

    write(h + "shadowed.desktop", app("Home Copy"));
    write(s + "shadowed.desktop", app("System Copy"));
    // A Hidden entry in the folder of higher precedence, which needs no Exec to do its work: it
    // has to take the valid entry of the same ID in the system folder down with it.
    write(h + "deleted.desktop", "Type=Application\nName=Deleted\nHidden=true\n");
    write(s + "deleted.desktop", app("Deleted"));
    write(s + "kde4/kate.desktop", app("Kate"));
    write(s + "tryexec-path.desktop", app("OnPath", "TryExec=sh\n"));
    write(s + "tryexec-missing.desktop", app("Missing", "TryExec=ostrel-no-such-program\n"));
    // TryExec names a file that does exist, the Kate entry written above. QFile creates files
    // without execute permission, so existence alone must not be enough.
    write(s + "tryexec-notexec.desktop", app("NotExec", "TryExec=" + QFile::encodeName(s) + "kde4/kate.desktop\n"));
    write(s + "link.desktop", "Type=Link\nName=Link\nURL=https://example.org/\n");
    write(s + "nodisplay.desktop", app("Helper", "NoDisplay=true\n"));
    write(s + "only-xfce.desktop", app("Xfce Only", "OnlyShowIn=XFCE;\n"));
    write(s + "only-gnome.desktop", app("Gnome Only", "OnlyShowIn=KDE;GNOME;\n"));
    write(s + "not-gnome.desktop", app("Not Gnome", "NotShowIn=GNOME;\n"));
    write(s + "localized.desktop", app("Calculator", "Name[de]=Rechner\nName[fr]=Calculatrice\n"));
    write(s + "notes.txt", "not an entry");

    // The home folder comes first and so wins where both have the same ID.
    m_index = std::make_unique<DesktopEntryIndex>(QStringList{m_home, m_sys});
}

void TestDesktopIndex::resolvesIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path"); // empty: not resolvable

    QTest::newRow("first folder wins") << "shadowed" << m_home + "/applications/shadowed.desktop";
    QTest::newRow("Hidden masks the lower entry") << "deleted" << QString();
    // The ID is the path below "applications" with each slash turned into a dash:
    // kde4/kate.desktop becomes kde4-kate. The next row checks that the bare file name does not
    // work as well.
    QTest::newRow("subfolder joins with a dash") << "kde4-kate" << m_sys + "/applications/kde4/kate.desktop";
    QTest::newRow("subfolder path is no ID") << "kate" << QString();
    QTest::newRow("TryExec on PATH") << "tryexec-path" << m_sys + "/applications/tryexec-path.desktop";
    QTest::newRow("TryExec missing") << "tryexec-missing" << QString();
    QTest::newRow("TryExec not executable") << "tryexec-notexec" << QString();
    QTest::newRow("not an application") << "link" << QString();
    // Visibility and lookup are separate: this entry and the one for XFCE are found by ID, yet
    // listsVisibleApplications expects neither in the list.
    QTest::newRow("NoDisplay still resolvable") << "nodisplay" << m_sys + "/applications/nodisplay.desktop";
    QTest::newRow("OnlyShowIn elsewhere still resolvable") << "only-xfce" << m_sys + "/applications/only-xfce.desktop";
}

void TestDesktopIndex::resolvesIds()
{
    QFETCH(QString, id);
    QFETCH(QString, path);
    const std::optional<DesktopApp> found = m_index->byId(id);
    // An entry that is not found turns into an empty string, which equals the empty path of the
    // rows that expect nothing.
    QCOMPARE(found ? found->path : QString(), path);
}

// Left out are the entries with NoDisplay, those meant for other desktops, the link, the masked
// one and those whose TryExec fails. "localized" comes last because it sorts as "Rechner"; as
// "Calculator" it would come first.
void TestDesktopIndex::listsVisibleApplications()
{
    // By localized name: Gnome Only, Home Copy, Kate, OnPath, Rechner.
    QCOMPARE(ids(m_index->applications()),
             (QStringList{"only-gnome", "shadowed", "kde4-kate", "tryexec-path", "localized"}));
}

// The German name is expected because of the LANG set in initTestCase. Exec has to come back raw,
// with its quotes and its %u, and NoDisplay does not keep byId from finding the entry.
void TestDesktopIndex::readsFields()
{
    write(m_tmp.filePath("fields/applications/full.desktop"),
          "Type=Application\nName=Full\nName[de]=Voll\nIcon=full-icon\nExec=\"/opt/full app/run\" --x %u\n"
          "TryExec=sh\nPath=/tmp\nStartupWMClass=FullWin\nTerminal=true\nDBusActivatable=true\n"
          "NoDisplay=true\nStartupNotify=true\n");
    DesktopEntryIndex index({m_tmp.filePath("fields")});
    const std::optional<DesktopApp> full = index.byId("full");
    QVERIFY(full);
    // Filled by position, so the values have to follow the order in which DesktopApp declares its
    // members.
    DesktopApp expected{"full", m_tmp.filePath("fields/applications/full.desktop"), "Voll", "full-icon",
                        "\"/opt/full app/run\" --x %u", "sh", "/tmp", "FullWin", true, true, true, true};
    QCOMPARE(*full, expected);
}

void TestDesktopIndex::matchesWindowClasses_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<QString>("id"); // empty: no match
    QTest::addColumn<QString>("claimedBy"); // whose StartupWMClass is the instance or class, exactly

    // The entry claims "code-oss" and the class is "Code-OSS": idForWMClass ignores case here,
    // while the exact lookup behind the last column finds nothing.
    QTest::newRow("StartupWMClass against class") << "code" << "Code-OSS" << "com.visualstudio.code.oss" << QString();
    // The class would fit the ID google-chrome if case is ignored, but the claim on the instance
    // crx_abcdef goes first.
    QTest::newRow("StartupWMClass before an equal ID") << "crx_abcdef" << "Google-chrome" << "chrome-abcdef-Default" << "chrome-abcdef-Default";
    // Both names are claimed, "special" by special-app and "Generic" by generic-app. The instance
    // decides.
    QTest::newRow("StartupWMClass instance before class") << "special" << "Generic" << "special-app" << "special-app";
    QTest::newRow("ID equal to class, any case") << "navigator" << "Firefox-ESR" << "firefox-esr" << QString();
    QTest::newRow("ID equal to instance") << "gimp" << "Gimp-2.10" << "gimp" << QString();
    // "My App" is lowered and its space replaced, which gives the ID my-app.
    QTest::newRow("spaces become dashes") << "x" << "My App" << "my-app" << QString();
    // Only the part after the last dot is compared: org.gnome.Calculator fits the class
    // "Calculator".
    QTest::newRow("last part of reverse-DNS ID") << "gnome-calculator" << "Calculator" << "org.gnome.Calculator" << QString();
    // The last part of org.example.Files fits too, but an ID that matches as a whole is preferred.
    QTest::newRow("exact ID before a last part") << "files" << "Files" << "files" << QString();
    // org.gnome.Terminal and org.kde.terminal end alike once case is ignored. With two candidates
    // the answer is none rather than a guess.
    QTest::newRow("shared last part matches neither") << "terminal" << "Terminal" << QString() << QString();
    QTest::newRow("unknown") << "xyz" << "Xyz" << QString() << QString();
    QTest::newRow("empty") << "" << "" << QString() << QString();
}

void TestDesktopIndex::matchesWindowClasses()
{
    // The function runs once for each data row. The entries are written and indexed on the first
    // run, and the index is kept for the others.
    static std::unique_ptr<DesktopEntryIndex> index;
    if (!index) {
        const QString a = m_tmp.filePath("wm/applications/");
        write(a + "com.visualstudio.code.oss.desktop", app("Code", "StartupWMClass=code-oss\n"));
        write(a + "chrome-abcdef-Default.desktop", app("Chat", "StartupWMClass=crx_abcdef\n"));
        write(a + "google-chrome.desktop", app("Chrome"));
        write(a + "special-app.desktop", app("Special", "StartupWMClass=special\n"));
        write(a + "generic-app.desktop", app("Generic", "StartupWMClass=Generic\n"));
        write(a + "firefox-esr.desktop", app("Firefox"));
        write(a + "gimp.desktop", app("Gimp"));
        write(a + "my-app.desktop", app("Mine"));
        write(a + "org.gnome.Calculator.desktop", app("Calc"));
        write(a + "files.desktop", app("Files"));
        write(a + "org.example.Files.desktop", app("Other Files"));
        write(a + "org.gnome.Terminal.desktop", app("Terminal"));
        write(a + "org.kde.terminal.desktop", app("Konsole"));
        index = std::make_unique<DesktopEntryIndex>(QStringList{m_tmp.filePath("wm")});
    }
    QFETCH(QString, instance);
    QFETCH(QString, wmClass);
    QFETCH(QString, id);
    QCOMPARE(index->idForWMClass(instance, wmClass).value_or(QString()), id);
    // Instance first, then class, the same precedence as above. QTEST fetches the "claimedBy"
    // column itself, so it needs no QFETCH.
    QTEST(index->idForStartupWMClass(instance).value_or(index->idForStartupWMClass(wmClass).value_or(QString())), "claimedBy");
}

void TestDesktopIndex::matchesExecutables_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("id");

    QTest::newRow("absolute program") << "gedit" << "org.gnome.gedit";
    // What env takes for itself has to be skipped: the assignment with a quoted space, then -u
    // together with its argument X. The program is what follows, wine-app.
    QTest::newRow("through env") << "wine-app" << "winething";
    // Both entries run flatpak and differ only in their arguments, so the program alone does not
    // tell which app it is.
    QTest::newRow("shared by two entries") << "flatpak" << QString();
    QTest::newRow("unknown") << "nothing" << QString();
}

void TestDesktopIndex::matchesExecutables()
{
    static std::unique_ptr<DesktopEntryIndex> index;
    if (!index) {
        const QString a = m_tmp.filePath("exec/applications/");
        write(a + "org.gnome.gedit.desktop", "Type=Application\nName=gedit\nExec=/usr/bin/gedit %U\n");
        write(a + "winething.desktop", "Type=Application\nName=W\nExec=env WINEPREFIX=\"/x y\" -u X wine-app\n");
        write(a + "org.a.A.desktop", "Type=Application\nName=A\nExec=/usr/bin/flatpak run org.a.A\n");
        write(a + "org.b.B.desktop", "Type=Application\nName=B\nExec=/usr/bin/flatpak run org.b.B\n");
        index = std::make_unique<DesktopEntryIndex>(QStringList{m_tmp.filePath("exec")});
    }
    QFETCH(QString, baseName);
    QFETCH(QString, id);
    QCOMPARE(index->idForExecutable(baseName).value_or(QString()), id);
}

// appFromFile reads one file without an index. Outside the data folders the ID is the plain file
// name, inside them it is the joined one, and Hidden does not stop the file from being read. A
// link and a file that is no entry give nothing.
void TestDesktopIndex::readsAnyEntryFile()
{
    const QString loose = m_tmp.filePath("loose/My Tool.desktop");
    write(loose, app("Tool", "Hidden=true\n"));
    const std::optional<DesktopApp> tool = DesktopEntryIndex::appFromFile(loose, {m_home, m_sys});
    QVERIFY(tool);
    QCOMPARE(tool->id, QStringLiteral("My Tool"));
    QCOMPARE(tool->name, QStringLiteral("Tool"));
    QCOMPARE(DesktopEntryIndex::appFromFile(m_sys + "/applications/kde4/kate.desktop", {m_home, m_sys})->id, QStringLiteral("kde4-kate"));
    QVERIFY(!DesktopEntryIndex::appFromFile(m_sys + "/applications/link.desktop", {m_home, m_sys}));
    QVERIFY(!DesktopEntryIndex::appFromFile(m_sys + "/applications/notes.txt", {m_home, m_sys}));
}

// A file named directly (a dropped entry, an app of a group) whose TryExec program is missing
// is an app that is not installed: neither added to a group nor launched.
void TestDesktopIndex::honoursTryExecOfAnyEntryFile_data()
{
    QTest::addColumn<QByteArray>("tryExec");
    QTest::addColumn<bool>("installed");
    const QByteArray notExecutable = QFile::encodeName(m_sys) + "/applications/kde4/kate.desktop";
    QTest::newRow("none") << QByteArray() << true;
    QTest::newRow("on PATH") << QByteArray("sh") << true;
    QTest::newRow("absolute") << QByteArray("/bin/sh") << true;
    QTest::newRow("missing on PATH") << QByteArray("ostrel-no-such-program") << false;
    QTest::newRow("missing path") << QByteArray("/nonexistent/ostrel-tool") << false;
    QTest::newRow("not executable") << notExecutable << false;
    QTest::newRow("a folder") << QByteArray("/bin/") << false;
    QTest::newRow("relative path") << QByteArray("bin/sh") << false;
    // The length is given because the constructor would otherwise stop at the NUL and leave
    // "/bin/sh", which exists. 7 characters, the NUL and 10 more make 18.
    QTest::newRow("NUL cuts it to a program") << QByteArray("/bin/sh\0-not-there", 18) << false;
}

void TestDesktopIndex::honoursTryExecOfAnyEntryFile()
{
    QFETCH(QByteArray, tryExec);
    QFETCH(bool, installed);
    // The row's tag becomes the file name, such as "on PATH.desktop", so no row reads the file of
    // another.
    const QString path = m_tmp.filePath(QStringLiteral("loose/%1.desktop").arg(QTest::currentDataTag()));
    // Only the row "none" has a null value; it writes an entry without any TryExec line.
    write(path, app("Tool", tryExec.isNull() ? QByteArray() : "TryExec=" + tryExec + "\n"));
    QString why;
    const std::optional<DesktopApp> found = DesktopEntryIndex::appFromFile(path, {m_home, m_sys}, &why);
    QCOMPARE(found.has_value(), installed);
    // The reason has to mention TryExec exactly when the entry is turned down, and
    // AppItem::fromBundle has to come to the same answer.
    QCOMPARE(why.contains(QLatin1String("TryExec")), !installed);
    QCOMPARE(AppItem::fromBundle(path).has_value(), installed);
}

void TestDesktopIndex::rebuildsWhenAFileAppears()
{
    const QString home = m_tmp.filePath("watch-home"), sys = m_tmp.filePath("watch-sys");
    write(sys + "/applications/sub/old.desktop", app("Old"));
    // This folder exists before the index is made; the test after this one covers the case where
    // it does not.
    QDir().mkpath(home + "/applications");
    DesktopEntryIndex index({home, sys});
    QSignalSpy changed(&index, &DesktopEntryIndex::changed);

    write(home + "/applications/fresh.desktop", app("Fresh"));
    // The wait runs the event loop until the next signal. Each step waits for its own before the
    // next file is written, so that a signal belongs to one change.
    QVERIFY(changed.wait(5000));
    QVERIFY(index.byId("fresh"));

    // A change two levels down, in a subfolder of the second data folder, has to be noticed as
    // well.
    write(sys + "/applications/sub/deeper.desktop", app("Deeper"));
    QVERIFY(changed.wait(5000));
    QVERIFY(index.byId("sub-deeper"));

    // The flat name sub-old.desktop has the same ID as sub/old.desktop in the system folder.
    // Masking therefore goes by ID, not by the relative path.
    write(home + "/applications/sub-old.desktop", "Type=Application\nName=Gone\nHidden=true\n");
    QVERIFY(changed.wait(5000));
    QVERIFY(!index.byId("sub-old"));
}

void TestDesktopIndex::rebuildsWhenApplicationsFolderAppears()
{
    const QString data = m_tmp.filePath("later");
    // Only the data folder exists, without "applications" in it.
    QDir().mkpath(data);
    DesktopEntryIndex index({data});
    QVERIFY(index.applications().isEmpty());
    QSignalSpy changed(&index, &DesktopEntryIndex::changed);

    // The write creates the folder and at once the file inside it. The index has to notice the
    // folder and also find the entry that came with it.
    write(data + "/applications/late.desktop", app("Late"));
    QVERIFY(changed.wait(5000));
    QVERIFY(index.byId("late"));
}

QTEST_GUILESS_MAIN(TestDesktopIndex)
#include "tst_desktopindex.moc"
