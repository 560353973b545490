#include "platform/linux/ExecCommand.h"

#include <QTest>

// Qt Test finds a table by name: it runs splits_data() first, then splits() once per row. Renaming
// one of a pair without the other leaves QFETCH with no data, and the column names and types must
// match those fetched.
class TestExec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splits_data();
    void splits();
    void refuses_data();
    void refuses();
    void refusesCodesAShellWouldRead_data();
    void refusesCodesAShellWouldRead();
    void expandsArguments_data();
    void expandsArguments();
    void expandsUrls_data();
    void expandsUrls();
};

void TestExec::splits_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("plain") << "firefox-esr %u" << QStringList{"firefox-esr", "%u"};
    // Leading, trailing and repeated separators make no empty words. An empty word has to be
    // quoted, as in the "empty quoted word" row.
    QTest::newRow("runs of spaces and tabs") << "  app\t -a   b " << QStringList{"app", "-a", "b"};
    QTest::newRow("quoted space") << R"("/opt/My App/run" --x)" << QStringList{"/opt/My App/run", "--x"};
    QTest::newRow("escapes in quotes") << R"(app "a \"q\" \` \$ \\ z")" << QStringList{"app", R"(a "q" ` $ \ z)"};
    // The d after the backslash is none of those four characters, so both backslash and d are
    // kept.
    QTest::newRow("other backslash in quotes stays") << R"(app "C:\dir")" << QStringList{"app", R"(C:\dir)"};
    // The same dollar outside quotes makes the line invalid, see "variable" in refuses_data().
    QTest::newRow("bare dollar in quotes is literal") << R"(sh -c "echo $HOME")" << QStringList{"sh", "-c", "echo $HOME"};
    QTest::newRow("shell control in quotes") << R"(sh -c "a | b; c && d > e")" << QStringList{"sh", "-c", "a | b; c && d > e"};
    QTest::newRow("empty quoted word") << R"(app "" x)" << QStringList{"app", "", "x"};
    // Quotes may open in the middle of a word. With no separator between them, WINEPREFIX= and the
    // quoted path join into one word.
    QTest::newRow("joined pieces") << R"(env WINEPREFIX="/home/u/.wine" wine)" << QStringList{"env", "WINEPREFIX=/home/u/.wine", "wine"};
    QTest::newRow("single quotes") << R"(bash -c 'echo "$1"' x)" << QStringList{"bash", "-c", R"(echo "$1")", "x"};
    QTest::newRow("backslash outside quotes") << R"(wine C:\\users\\Public\ Desktop\\a.lnk)" << QStringList{"wine", R"(C:\users\Public Desktop\a.lnk)"};
    QTest::newRow("tilde star hash question taken literally") << "app ~/x *.txt #1 ?" << QStringList{"app", "~/x", "*.txt", "#1", "?"};
    QTest::newRow("percent in quotes kept for expansion") << R"(app "100%%")" << QStringList{"app", "100%%"};
    QTest::newRow("percent in single quotes kept for expansion") << "app '%%u'" << QStringList{"app", "%%u"};
    // Codes after a shell's command string are its positional parameters: never read as code.
    QTest::newRow("shell with a positional URL") << R"(sh -c 'exec app "$1"' sh %u)"
                                                 << QStringList{"sh", "-c", R"(exec app "$1")", "sh", "%u"};
    // The -o option takes pipefail as its value, which must be skipped to find -c. Coming after
    // the command string, -- is merely $0 and the files are "$@".
    QTest::newRow("shell options, then positional files") << R"(bash -e -o pipefail -c 'app "$@"' -- %F)"
                                                           << QStringList{"bash", "-e", "-o", "pipefail", "-c", R"(app "$@")", "--", "%F"};
    // Two levels of quoting: the Exec quotes turn \"\$1\" into "$1", then env splits the resulting
    // string itself. The command string is complete within it, so sh and %u are again $0 and $1.
    QTest::newRow("shell through env -S, positional URL") << R"(env -S "sh -c 'app \"\$1\"'" sh %u)"
                                                          << QStringList{"env", "-S", R"(sh -c 'app "$1"')", "sh", "%u"};
    // Without -c the file is the script to run, not a command string.
    QTest::newRow("shell running a script file") << "sh %f" << QStringList{"sh", "%f"};
    QTest::newRow("code glued in a word of a program") << "app --url=%u" << QStringList{"app", "--url=%u"};
    // Here sh is an argument of app and not the program being run, so the shell rules do not
    // apply.
    QTest::newRow("shell name as a plain argument") << "app --shell sh %u" << QStringList{"app", "--shell", "sh", "%u"};
    // mutt is the program the terminal starts and %u its argument. With the code directly after -e
    // the line is refused.
    QTest::newRow("terminal running a program") << "xterm -e mutt %u" << QStringList{"xterm", "-e", "mutt", "%u"};
}

void TestExec::splits()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, words);
    QString error;
    const std::optional<ExecCommand> command = ExecCommand::parse(exec, &error);
    // A refused line ends the test here with the parser's own reason, before the empty optional is
    // dereferenced.
    QVERIFY2(command, qPrintable(error));
    QCOMPARE(command->words(), words);
}

void TestExec::refuses_data()
{
    QTest::addColumn<QString>("exec");

    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    // An empty word is valid as an argument but not as the program.
    QTest::newRow("empty program") << R"("" arg)";
    QTest::newRow("unterminated double quote") << R"(app "abc)";
    QTest::newRow("unterminated single quote") << "app 'abc";
    // The last quote is escaped and belongs to the text, so the string is never closed.
    QTest::newRow("escaped closing quote only") << R"(app "abc\")";
    QTest::newRow("trailing backslash") << R"(app abc\)";
    QTest::newRow("pipe") << "app | tee log";
    QTest::newRow("semicolon") << "app; rm x";
    QTest::newRow("ampersand") << "app &";
    QTest::newRow("redirect") << "app > /tmp/x";
    QTest::newRow("variable") << "app $HOME";
    QTest::newRow("command substitution") << "app `id`";
    QTest::newRow("parenthesis") << "app (x)";
    QTest::newRow("unknown field code") << "app %x";
    QTest::newRow("unknown field code in quotes") << R"(app "%z")";
    // No code letter follows the percent sign. A literal one is written %%.
    QTest::newRow("percent at end") << "app 50%";
    // %U and %F can expand to several words and %i to two, so they must stand alone. %u and %f may
    // be glued to other text, as in --url=%u.
    QTest::newRow("%U inside a word") << "app --urls=%U";
    QTest::newRow("%F inside a word") << "app x%F";
    QTest::newRow("%i inside a word") << "app -i%i";
    // One line takes one file or URL code at most. Deprecated codes do not count towards this:
    // expandsArguments_data() has a line with %d, %n and %u together.
    QTest::newRow("two file codes") << "app %f %u";
    QTest::newRow("field code as program") << "%k";
    // Joined from pieces because a QString made from a plain literal would end at the NUL. Program
    // arguments are NUL-terminated too, so they could not carry the rest of such a word.
    QTest::newRow("NUL") << QString("app %u") + QChar(0) + QString(" --x");
}

void TestExec::refuses()
{
    QFETCH(QString, exec);
    QString error;
    QVERIFY(!ExecCommand::parse(exec, &error));
    QVERIFY(!error.isEmpty());
}

// A file name or URL that a shell would read as code makes the line invalid, for that reason.
void TestExec::refusesCodesAShellWouldRead_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("reason");

    // This code is also in a shell's command string, but the rule about quotes is the one
    // reported.
    QTest::newRow("%u inside double quotes") << R"(sh -c "echo %u")" << "field code %u inside quotes";
    QTest::newRow("%f inside single quotes") << "bash -c 'cat %f'" << "field code %f inside quotes";
    // The rule about quotes holds for any program, with or without a shell.
    QTest::newRow("%U alone in quotes") << R"(app "%U")" << "field code %U inside quotes";
    QTest::newRow("%k inside quotes") << R"(app "%k")" << "field code %k inside quotes";
    QTest::newRow("%c inside quotes") << R"(app --name="%c")" << "field code %c inside quotes";
    QTest::newRow("%i inside quotes") << "app '%i'" << "field code %i inside quotes";
    QTest::newRow("deprecated code inside quotes") << R"(app "%d")" << "field code %d inside quotes";
    QTest::newRow("percent alone in quotes") << R"(app "50%")" << "'%' inside quotes";
    // Gluing %u to text is fine in an ordinary argument but not in the word a shell reads as code.
    QTest::newRow("%u glued in a shell command") << "sh -c echo%u" << "field code in a shell's command string";
    QTest::newRow("%u as the shell command") << "bash -c %u" << "field code in a shell's command string";
    QTest::newRow("%U after shell options") << "bash -e -o pipefail -c %U" << "field code in a shell's command string";
    // The c has to be found inside a cluster of short options too.
    QTest::newRow("%u after a -lc cluster") << "bash -lc %u" << "field code in a shell's command string";
    // To reach the shell, the parser passes over env and its assignment and recognises sh by the
    // last part of its path.
    QTest::newRow("shell by path after env") << "env FOO=1 /bin/sh -c x%f" << "field code in a shell's command string";
    // -u and -C take values, so HOME and /tmp must not be mistaken for the program; dash is.
    QTest::newRow("shell after env options") << "env -i -u HOME -C /tmp dash -c %F" << "field code in a shell's command string";
    QTest::newRow("shell after a wrapper") << "nice -n 5 zsh -c %u" << "field code in a shell's command string";
    QTest::newRow("shell in a terminal") << "xterm -e sh -c %U" << "field code in a shell's command string";
    // Before the command string, -- just ends the options and %u is still the code to run. In
    // splits_data() it follows the string and is a parameter.
    QTest::newRow("shell after --") << "sh -c -- %u" << "field code in a shell's command string";
    // %k, %c and %i are filled from the entry's own data rather than from the caller's arguments,
    // yet they are refused here as well.
    QTest::newRow("%k as the shell command") << "sh -c cat%k" << "field code in a shell's command string";
    QTest::newRow("%c as the shell command") << "ksh -c %c" << "field code in a shell's command string";
    QTest::newRow("%i as the shell command") << "sh -c %i" << "field code in a shell's command string";
    QTest::newRow("deprecated code in the shell command") << "sh -c x%d" << "field code in a shell's command string";
    // The code is part of the option word itself, hence a reason of its own.
    QTest::newRow("code among shell options") << "bash -c%u" << "field code among a shell's options";
    QTest::newRow("fish --command") << "fish --command %u" << "field code in a shell's command";
    QTest::newRow("terminal command") << "xterm -e %u" << "field code in a terminal's command";
    QTest::newRow("terminal command, glued") << "x-terminal-emulator -T x -e x%f" << "field code in a terminal's command";
    QTest::newRow("terminal command inline") << "konsole --command=%u" << "field code in a terminal's command";
    // env splits this string into words after expansion, so a value put there could turn into
    // further words.
    QTest::newRow("code in the env -S string") << "env -Sapp%u" << "field code in the string of env -S";
    QTest::newRow("code in the env --split-string string") << "env --split-string=app%f" << "field code in the string of env -S";
    // env splits "sh -c" out of its option word, which makes the separate word %u the shell's
    // command string.
    QTest::newRow("env -S runs a shell") << R"(env "-Ssh -c" %u)" << "field code in a shell's command string";
    QTest::newRow("env -S runs a shell, separate string") << "env -S 'sh -c' %U" << "field code in a shell's command string";
    // env drops everything from the # on, so x does not become the command string and %u does.
    QTest::newRow("env -S string ends in a comment") << R"(env -S "sh -c #x y" %u)" << "field code in a shell's command string";
    // The Exec quotes reduce \\c to \c, at which env stops reading its string. The x is ignored
    // and %u follows -c directly.
    QTest::newRow("env -S string ends at \\c") << R"(env -S "sh -c \\cx" %u)" << "field code in a shell's command string";
}

void TestExec::refusesCodesAShellWouldRead()
{
    QFETCH(QString, exec);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!ExecCommand::parse(exec, &error));
    // Comparing the exact text proves that the intended rule refused the line, not some other
    // syntax error.
    QCOMPARE(error, reason);
}

void TestExec::expandsArguments_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("argv");

    const QStringList profile{"-P", "work", "https://a.example/"};
    QTest::newRow("%U takes all") << "chromium %U" << "" << QStringList{"--profile-directory=Default", "https://a/"}
                                  << QStringList{"chromium", "--profile-directory=Default", "https://a/"};
    // Even the single-value code %u takes the whole list here, since options such as -P and its
    // value must reach the same process. withUrls() starts one process per URL for the same code.
    QTest::newRow("%u takes all in one process") << "firefox-esr %u --x" << "" << profile
                                                  << QStringList{"firefox-esr", "-P", "work", "https://a.example/", "--x"};
    QTest::newRow("no code appends") << "app --new" << "" << profile << QStringList{"app", "--new", "-P", "work", "https://a.example/"};
    // A code that is a word of its own disappears when there is nothing to fill it, leaving no
    // empty word behind.
    QTest::newRow("no arguments drops the code") << "app %F --x" << "" << QStringList{} << QStringList{"app", "--x"};
    QTest::newRow("%i with icon") << "app %i %u" << "app-icon" << QStringList{} << QStringList{"app", "--icon", "app-icon"};
    QTest::newRow("%i without icon") << "app %i" << "" << QStringList{} << QStringList{"app"};
    // The name's space does not split the word, because expansion works on words already
    // separated.
    QTest::newRow("%c %k %%") << R"(app --name=%c %k 100%%)" << "" << QStringList{}
                              << QStringList{"app", "--name=Text Editor", "/usr/share/applications/ed.desktop", "100%"};
    // Deprecated codes expand to nothing: those standing alone vanish, while -x%n leaves -x.
    QTest::newRow("deprecated codes dropped") << "app %d %D -x%n %N %v %m %u" << "" << QStringList{"a"} << QStringList{"app", "-x", "a"};
    QTest::newRow("embedded %f") << "app --file=%f" << "" << QStringList{"/tmp/a"} << QStringList{"app", "--file=/tmp/a"};
    // Text around an embedded code stays, so the word remains as --file= with an empty value.
    QTest::newRow("embedded %f without file") << "app --file=%f" << "" << QStringList{} << QStringList{"app", "--file="};
    QTest::newRow("arguments stay single words") << "app %U" << "" << QStringList{"a b", "$x;y"} << QStringList{"app", "a b", "$x;y"};
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // The whole argument is dropped rather than cut at the NUL, and those after it are kept.
    QTest::newRow("argument with a NUL left out") << "app %U" << "" << QStringList{nul, "z"} << QStringList{"app", "z"};
    // The --icon word goes along with its unusable value.
    QTest::newRow("icon with a NUL left out") << "app %i" << nul << QStringList{} << QStringList{"app"};
}

void TestExec::expandsArguments()
{
    QFETCH(QString, exec);
    QFETCH(QString, icon);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, argv);
    const std::optional<ExecCommand> command = ExecCommand::parse(exec);
    QVERIFY(command);
    // The braces hold the values for %i, %c and %k, in that order.
    QCOMPARE(command->withArguments(arguments, {icon, "Text Editor", "/usr/share/applications/ed.desktop"}), argv);
}

void TestExec::expandsUrls_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QList<QUrl>>("urls");
    // One inner list per process to start.
    QTest::addColumn<QList<QStringList>>("commands");

    const QUrl a("https://a.example/x?q=1"), b("https://b.example/"), file = QUrl::fromLocalFile("/tmp/my file.txt");
    QTest::newRow("%U once") << "app %U" << QList<QUrl>{a, b}
                             << QList<QStringList>{{"app", "https://a.example/x?q=1", "https://b.example/"}};
    QTest::newRow("%u per URL") << "app %u" << QList<QUrl>{a, b}
                                << QList<QStringList>{{"app", "https://a.example/x?q=1"}, {"app", "https://b.example/"}};
    QTest::newRow("%u one URL") << "app %u" << QList<QUrl>{a} << QList<QStringList>{{"app", "https://a.example/x?q=1"}};
    QTest::newRow("no code appends all") << "app" << QList<QUrl>{a, b}
                                         << QList<QStringList>{{"app", "https://a.example/x?q=1", "https://b.example/"}};
    // The https URL has no local path to give to %F, so it is left out.
    QTest::newRow("%F gets paths, other URLs left out") << "app %F" << QList<QUrl>{file, a}
                                                        << QList<QStringList>{{"app", "/tmp/my file.txt"}};
    QTest::newRow("%f per file") << "app %f" << QList<QUrl>{file, QUrl::fromLocalFile("/b")}
                                 << QList<QStringList>{{"app", "/tmp/my file.txt"}, {"app", "/b"}};
    // %U passes the URL in its encoded form, with %20 for the space, where %F gives the plain
    // path.
    QTest::newRow("%U keeps file URLs") << "app %U" << QList<QUrl>{file} << QList<QStringList>{{"app", "file:///tmp/my%20file.txt"}};
    // None of the first three has a scheme. A piece such as -rf would otherwise reach the program
    // as an option.
    QTest::newRow("relative and option-like pieces dropped") << "app %U" << QList<QUrl>{QUrl("-rf"), QUrl("x/y"), QUrl(), b}
                                                             << QList<QStringList>{{"app", "https://b.example/"}};
    // With no URL left the program still starts once, with the code removed, instead of not at
    // all.
    QTest::newRow("no usable URL") << "app %u --x" << QList<QUrl>{QUrl("--help")} << QList<QStringList>{{"app", "--x"}};
    // A dropped file gets no process of its own: two files go in and one command comes out.
    QTest::newRow("file name with a NUL left out")
        << "app %f" << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")), file}
        << QList<QStringList>{{"app", "/tmp/my file.txt"}};
}

void TestExec::expandsUrls()
{
    QFETCH(QString, exec);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QList<QStringList>, commands);
    const std::optional<ExecCommand> command = ExecCommand::parse(exec);
    QVERIFY(command);
    QCOMPARE(command->withUrls(urls, {}), commands);
}

QTEST_GUILESS_MAIN(TestExec)
#include "tst_exec.moc"
