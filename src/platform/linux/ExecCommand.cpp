/*
 * Parses the Exec line of a desktop entry and expands its field codes into argument lists for
 * starting the program without a shell. parse() splits the line into words, checks every field
 * code, then looks at the words as env, shells and terminals would take them and refuses a line in
 * which a code would end up as shell code. What passes is stored as words plus the kind of file
 * code. withArguments() and withUrls() both go through expand(), which relies on the checks of
 * parse() and does not repeat them.
 */
#include "platform/linux/ExecCommand.h"

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Characters that only mean something to a shell; a bare one says the line needs a shell.
bool isShellControl(QChar c)
{
    switch (c.unicode()) {
    case '|': case '&': case ';': case '<': case '>': case '(': case ')': case '$': case '`':
        return true;
    default:
        return false;
    }
}

bool isDeprecatedCode(QChar c)
{
    switch (c.unicode()) {
    case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
        return true;
    default:
        return false;
    }
}

// A field code inside quotes is forbidden: its value would be part of a word the program
// may hand to a shell, and no quoting of ours could be right for every program. Only %% passes.
bool quotedCodeAt(const QString &exec, qsizetype i, QString *error)
{
    // True means refused, with *error set. After "%%" passes, the caller must step over both
    // characters, or the second would be taken for the start of a code.
    if (exec[i] != QLatin1Char('%') || (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')))
        return false;
    // At the end of the line `code` is a null character, which is no letter, so the second message
    // is used.
    const QChar code = i + 1 < exec.size() ? exec[i + 1] : QChar();
    *error = code.isLetter() ? QStringLiteral("field code %%1 inside quotes").arg(code) : QStringLiteral("'%' inside quotes");
    return true;
}

std::optional<QStringList> split(const QString &exec, QString *error)
{
    QStringList words;
    QString current;
    // Kept apart from whether `current` is empty: a pair of quotes with nothing between them is a
    // word too, an empty argument.
    bool inWord = false;
    const qsizetype n = exec.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = exec[i];
        if (isSeparator(c)) {
            if (inWord)
                words.append(std::exchange(current, QString()));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar q = exec[i];
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (quotedCodeAt(exec, i, error))
                    return std::nullopt;
                // Only "%%" gets this far, as quotedCodeAt has refused every other '%'. Both
                // characters are kept.
                if (q == QLatin1Char('%')) {
                    current.append(QLatin1String("%%"));
                    ++i;
                    continue;
                }
                // Between double quotes a backslash escapes only these four characters and
                // otherwise stays in the word: "a\$b\c" gives a$b\c.
                if (q == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = exec[i + 1];
                    if (e == QLatin1Char('"') || e == QLatin1Char('`') || e == QLatin1Char('$') || e == QLatin1Char('\\')) {
                        current.append(e);
                        ++i;
                        continue;
                    }
                }
                current.append(q);
            }
            if (!closed) {
                *error = QStringLiteral("unterminated double quote");
                return std::nullopt;
            }
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = exec.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                *error = QStringLiteral("unterminated single quote");
                return std::nullopt;
            }
            // Between single quotes a backslash has no meaning; only '%' needs attention.
            for (qsizetype k = i + 1; k < end; ++k) {
                if (quotedCodeAt(exec, k, error))
                    return std::nullopt;
                if (exec[k] == QLatin1Char('%'))
                    current.append(exec[k++]); // the second of "%%"
                current.append(exec[k]);
            }
            // Leaves i on the closing quote, which the loop then steps over. The word goes on, so
            // a'b'c is the single word abc.
            i = end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 == n) {
                *error = QStringLiteral("trailing backslash");
                return std::nullopt;
            }
            // Outside quotes the next character is taken literally, whatever it is; an escaped
            // blank or ';' thus never reaches the tests for separators and shell characters.
            current.append(exec[++i]);
        } else if (isShellControl(c)) {
            *error = QStringLiteral("unquoted shell character '%1'").arg(c);
            return std::nullopt;
        } else {
            current.append(c);
        }
    }
    // The last word has no separator after it to end it.
    if (inWord)
        words.append(current);
    return words;
}

// Reads '%' in pairs from the left: "%%f" holds no code, "%%%f" holds one after the pair. A single
// '%' at the end does not count.
bool hasFieldCode(QStringView word)
{
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (word[i] != QLatin1Char('%'))
            continue;
        if (word[i + 1] != QLatin1Char('%'))
            return true;
        ++i;
    }
    return false;
}

QStringView baseName(QStringView word)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole word is the
    // name. The result is a view into `word` and must not outlive it.
    return word.sliced(word.lastIndexOf(QLatin1Char('/')) + 1);
}

// Compares the file name exactly, whatever the folder: /bin/sh matches, sh5 does not.
bool isShell(QStringView word)
{
    static const char *const shells[] = {"sh", "bash", "rbash", "dash", "ash", "zsh", "ksh", "ksh93", "mksh",
                                         "pdksh", "posh", "yash", "fish", "csh", "tcsh"};
    const QStringView name = baseName(word);
    return std::any_of(std::begin(shells), std::end(shells), [name](const char *s) { return name == QLatin1String(s); });
}

/// The words of an `env -S` string as env splits them: blanks separate, quotes and backslashes
/// as in a shell, a word starting with # begins a comment, \c ends the string.
QStringList splitEnvString(QStringView text)
{
    // The result serves only the check for shells; the program is started with the string unsplit.
    QStringList words;
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words.append(std::exchange(current, QString()));
            inWord = false;
        } else if (c == QLatin1Char('#') && !inWord) {
            break;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            inWord = true;
            // An unterminated quote takes the rest of the text, and i then moves past the end to
            // stop the loop.
            const qsizetype end = text.indexOf(c, i + 1);
            current.append(text.sliced(i + 1, (end < 0 ? text.size() : end) - i - 1));
            i = end < 0 ? text.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            // The word gathered before \c is still added after the loop.
            if (text[++i] == QLatin1Char('c'))
                break;
            inWord = true;
            current.append(text[i]);
        } else {
            inWord = true;
            current.append(c);
        }
    }
    if (inWord)
        words.append(current);
    return words;
}

/// The words as the programs of the line see them: the string of each `env -S` split as env
/// splits it. Nothing, with the reason, when a field code is in such a string.
std::optional<QStringList> wordsAsRun(const QStringList &words, QString *error)
{
    QStringList out;
    qsizetype i = 0;
    while (i < words.size()) {
        // Each word is tested for env, not just the first, since a line such as "nice env …" runs
        // it further on.
        const QString &word = words[i++];
        out.append(word);
        if (baseName(word) != QLatin1String("env"))
            continue;
        // env's own options and assignments come first, then the program it runs.
        while (i < words.size()) {
            const QString &option = words[i];
            std::optional<QString> splitString;
            // How many words this option takes: 2 when its value is the next word.
            qsizetype used = 1;
            if (option == QLatin1String("--")) {
                out.append(option);
                ++i;
                break;
            } else if (option.startsWith(QLatin1String("--"))) {
                if (option.startsWith(QLatin1String("--split-string="))) {
                    // 15 is the length of "--split-string=".
                    splitString = option.sliced(15);
                } else if (option == QLatin1String("--split-string")) {
                    // value() gives an empty string when the option is the last word, and i then
                    // simply runs past the end.
                    splitString = words.value(i + 1);
                    used = 2;
                } else if (option == QLatin1String("--unset") || option == QLatin1String("--chdir")) {
                    used = 2;
                }
            } else if (option.startsWith(QLatin1Char('-')) && option.size() > 1) {
                // Short options can be bundled. The first S, u or C ends the search, because the
                // rest of the word is its value, or the next word if nothing is left. "-iSa b"
                // gives the string "a b" and takes one word; "-iS" takes two.
                for (qsizetype k = 1; k < option.size(); ++k) {
                    const QChar c = option[k];
                    if (c != QLatin1Char('S') && c != QLatin1Char('u') && c != QLatin1Char('C'))
                        continue;
                    const bool attached = k + 1 < option.size();
                    if (c == QLatin1Char('S'))
                        splitString = attached ? option.sliced(k + 1) : words.value(i + 1);
                    used = attached ? 1 : 2;
                    break;
                }
            } else if (!option.contains(QLatin1Char('='))) {
                // The word is not consumed: the outer loop sees it next, so an env run by env is
                // handled as well.
                break; // the program
            }
            if (splitString) {
                // env would split the code's value into words once more, so a file name with
                // blanks or quotes could not arrive whole.
                if (hasFieldCode(*splitString)) {
                    *error = QStringLiteral("field code in the string of env -S");
                    return std::nullopt;
                }
                // The split words replace the option itself. For env -S "sh -c" %f the result is
                // env, sh, -c, %f, in which fieldCodeForAShell finds the shell and its command
                // string.
                out.append(splitEnvString(*splitString));
            } else {
                out.append(words.mid(i, used));
            }
            i += used;
        }
    }
    return out;
}

// Terminals whose command, given as one word, goes to a shell: xterm does so when the word
// is no program, konsole when it holds shell characters.
bool isTerminal(QStringView word)
{
    // Matched by exact file name, like the shells; a terminal missing from this list has only the
    // shells in its command checked.
    static const char *const terminals[] = {"xterm", "uxterm", "lxterm", "x-terminal-emulator", "konsole",
                                            "gnome-terminal", "mate-terminal", "xfce4-terminal", "terminator",
                                            "tilix", "lxterminal", "qterminal", "urxvt", "rxvt", "alacritty",
                                            "kitty", "foot"};
    const QStringView name = baseName(word);
    return std::any_of(std::begin(terminals), std::end(terminals), [name](const char *t) { return name == QLatin1String(t); });
}

/// Why a field code would reach a shell as code: the command string of `sh -c`, wherever the
/// shell stands in the line (`env`, `nice`, `pkexec` and terminals run one too), or the first
/// word of a terminal's command. After the string, codes are the shell's positional
/// parameters, and `sh -c '… "$1"' sh %u` is safe.
std::optional<QString> fieldCodeForAShell(const QStringList &words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (isTerminal(words[i])) {
            // Looks for the first option that introduces a command and examines only the word
            // after it. "xterm -e prog %f" passes, because the code is an argument there; "xterm
            // -e %f" is refused.
            for (qsizetype j = i + 1; j < words.size(); ++j) {
                const QString &option = words[j];
                static const char *const runs[] = {"-e", "-x", "--", "--command", "--execute"};
                const bool command = std::any_of(std::begin(runs), std::end(runs), [&option](const char *r) { return option == QLatin1String(r); });
                const bool attached = option.startsWith(QLatin1String("--command=")) || option.startsWith(QLatin1String("--execute="));
                if (command ? hasFieldCode(words.value(j + 1)) : attached && hasFieldCode(option))
                    return QStringLiteral("field code in a terminal's command");
                if (command)
                    break;
            }
        }
        if (!isShell(words[i]))
            continue;
        // j walks over the shell's options and stops at the first other word, which is the command
        // string if one of the options held a 'c'.
        bool takesCommand = false;
        qsizetype j = i + 1;
        for (; j < words.size(); ++j) {
            const QString &option = words[j];
            // Either one ends the options, so the word after it is the command string even if it
            // begins with '-'.
            if (option == QLatin1String("-") || option == QLatin1String("--")) {
                ++j;
                break;
            }
            if (option.size() < 2 || (option[0] != QLatin1Char('-') && option[0] != QLatin1Char('+')))
                break;
            if (hasFieldCode(option))
                return QStringLiteral("field code among a shell's options");
            if (option == QLatin1String("--command")) { // fish
                if (hasFieldCode(words.value(j + 1)))
                    return QStringLiteral("field code in a shell's command");
                // Steps over the option's value, which would otherwise end the walk as the first
                // word that is no option.
                ++j;
            } else if (option == QLatin1String("--rcfile") || option == QLatin1String("--init-file")) {
                ++j;
            } else if (!option.startsWith(QLatin1String("--"))) {
                // Short options can be bundled, so "-lc" counts as well as "-c".
                if (option[0] == QLatin1Char('-') && option.contains(QLatin1Char('c')))
                    takesCommand = true;
                // In "bash -euo pipefail -c %f" the 'o' takes pipefail along; without this step
                // the walk would end there and miss both the -c and the code after it.
                if (option.contains(QLatin1Char('o')) || option.contains(QLatin1Char('O')))
                    ++j; // -o and +O take an option name
            }
        }
        if (takesCommand && j < words.size() && hasFieldCode(words[j]))
            return QStringLiteral("field code in a shell's command string");
    }
    return std::nullopt;
}

} // namespace

std::optional<ExecCommand> ExecCommand::parse(const QString &exec, QString *error)
{
    // Lets the helpers write *error without testing for null.
    QString dummy;
    if (!error)
        error = &dummy;
    // The line's words become C strings: a NUL would silently end one there.
    if (exec.contains(QChar(0))) {
        *error = QStringLiteral("NUL in the line");
        return std::nullopt;
    }
    std::optional<QStringList> words = split(exec, error);
    if (!words)
        return std::nullopt;
    // The second test catches a line that begins with an empty pair of quotes. After this there is
    // always a first word to run.
    if (words->isEmpty() || words->first().isEmpty()) {
        *error = QStringLiteral("no program");
        return std::nullopt;
    }

    ExecCommand command;
    int fileCodes = 0;
    // Checks each code and where it stands. A "%%" is skipped as a pair and is allowed in every
    // word, the program's included.
    for (qsizetype w = 0; w < words->size(); ++w) {
        const QString &word = words->at(w);
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%'))
                continue;
            // expand() depends on this: it reads the character after each '%' without a bounds
            // check.
            if (i + 1 == word.size()) {
                *error = QStringLiteral("'%' at the end of a word");
                return std::nullopt;
            }
            const QChar code = word[++i];
            if (code == QLatin1Char('%'))
                continue;
            if (w == 0) {
                *error = QStringLiteral("field code in the program");
                return std::nullopt;
            }
            // The word is the code and nothing else.
            const bool alone = word.size() == 2;
            switch (code.unicode()) {
            case 'f': case 'u': case 'F': case 'U':
                // These two can become several arguments, which has no meaning within a word such
                // as "--files=%F". %f and %u may stand inside one.
                if ((code == QLatin1Char('F') || code == QLatin1Char('U')) && !alone) {
                    *error = QStringLiteral("%%1 inside a word").arg(code);
                    return std::nullopt;
                }
                ++fileCodes;
                // A second file code would overwrite this, but such a line is refused after the
                // loop.
                command.m_placeholder = code == QLatin1Char('f') ? Placeholder::File
                                      : code == QLatin1Char('F') ? Placeholder::Files
                                      : code == QLatin1Char('u') ? Placeholder::Url
                                                                 : Placeholder::Urls;
                break;
            case 'i':
                // %i expands to two arguments, --icon and the name, so it needs a word to itself.
                if (!alone) {
                    *error = QStringLiteral("%i inside a word");
                    return std::nullopt;
                }
                break;
            case 'c': case 'k':
                break;
            default:
                // Deprecated codes are accepted here and dropped by expand().
                if (!isDeprecatedCode(code)) {
                    *error = QStringLiteral("unknown field code %%1").arg(code);
                    return std::nullopt;
                }
            }
        }
    }
    // The same code twice counts as two, so "%f %f" is refused too.
    if (fileCodes > 1) {
        *error = QStringLiteral("more than one of %f %F %u %U");
        return std::nullopt;
    }
    const std::optional<QStringList> asRun = wordsAsRun(*words, error);
    if (!asRun)
        return std::nullopt;
    if (const std::optional<QString> reason = fieldCodeForAShell(*asRun)) {
        *error = *reason;
        return std::nullopt;
    }
    // The words as written are stored, not `asRun`: env does its own splitting when it runs.
    command.m_words = std::move(*words);
    return command;
}

QStringList ExecCommand::expand(const QStringList &given, const Context &givenContext) const
{
    // Each word becomes a C string, which a NUL would cut short: such a value is left out.
    const auto whole = [](const QString &value) { return value.contains(QChar(0)) ? QString() : value; };
    // The items take part in the expansion in the order given; one with a NUL is dropped whole.
    QStringList items;
    for (const QString &item : given)
        if (!item.contains(QChar(0)))
            items.append(item);
    const Context context{whole(givenContext.icon), whole(givenContext.name), whole(givenContext.entryPath)};
    QStringList argv;
    for (const QString &word : m_words) {
        // With no items the word vanishes instead of leaving an empty argument. %f and %u take all
        // the items here as well; handing over one at a time is up to withUrls().
        if (word == QLatin1String("%F") || word == QLatin1String("%U")
            || word == QLatin1String("%f") || word == QLatin1String("%u")) {
            argv.append(items);
            continue;
        }
        if (word == QLatin1String("%i")) {
            // Without an icon the option goes too, or --icon would swallow the next argument.
            if (!context.icon.isEmpty())
                argv << QStringLiteral("--icon") << context.icon;
            continue;
        }
        if (!word.contains(QLatin1Char('%'))) {
            argv.append(word);
            continue;
        }
        QString out;
        // "%d%m" gives no argument and "x%d" gives "x". "%c" with an empty name still gives an
        // empty argument, since that code is not a dropped one.
        bool onlyDropped = true; // a word of nothing but deprecated codes disappears
        QStringList rest;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%')) {
                out.append(word[i]);
                onlyDropped = false;
                continue;
            }
            // There is always a character here, as parse() refused a '%' at the end of a word. %F,
            // %U and %i do not occur in this loop because they were let through only as whole
            // words.
            const QChar code = word[++i];
            if (isDeprecatedCode(code))
                continue;
            onlyDropped = false;
            switch (code.unicode()) {
            case '%': out.append(QLatin1Char('%')); break;
            case 'c': out.append(context.name); break;
            case 'k': out.append(context.entryPath); break;
            case 'f': case 'u':
                // "--file=%f" with several arguments: the first fills the word, the others
                // follow it as words of their own.
                if (!items.isEmpty()) {
                    // For items a and b, "--file=%f" becomes "--file=a" and "b"; with no items it
                    // becomes "--file=".
                    out.append(items.first());
                    rest = items.mid(1);
                }
                break;
            }
        }
        if (!onlyDropped)
            argv.append(out);
        // Placed right after its word, before the later words of the line.
        argv.append(rest);
    }
    // A line without a file code gets the items at its end: "prog -x" with item a runs prog -x a.
    if (m_placeholder == Placeholder::None)
        argv.append(items);
    return argv;
}

QStringList ExecCommand::withArguments(const QStringList &arguments, const Context &context) const
{
    // Always one command, whatever the placeholder. Unlike in withUrls(), arguments that begin
    // with '-' are passed on.
    return expand(arguments, context);
}

QList<QStringList> ExecCommand::withUrls(const QList<QUrl> &urls, const Context &context) const
{
    // Without a file code the program gets URLs, not paths, since Placeholder::None counts as not
    // wanting files.
    const bool wantsFiles = m_placeholder == Placeholder::File || m_placeholder == Placeholder::Files;
    QStringList items;
    for (const QUrl &url : urls) {
        if (!url.isValid() || url.isRelative() || url.scheme().isEmpty())
            continue;
        QString item;
        if (wantsFiles) {
            // A program that takes only files gets no remote URL; that item is left out and the
            // others still go through.
            if (!url.isLocalFile())
                continue;
            item = url.toLocalFile();
        } else {
            item = url.toString(QUrl::FullyEncoded);
        }
        // An item that begins with '-' would be read as an option by the program.
        if (item.isEmpty() || item.startsWith(QLatin1Char('-')) || item.contains(QChar(0)))
            continue;
        items.append(item);
    }
    QList<QStringList> commands;
    // %f and %u take one item per start: three files make three commands, while %F or %U would
    // make one command with three arguments.
    if ((m_placeholder == Placeholder::File || m_placeholder == Placeholder::Url) && items.size() > 1) {
        for (const QString &item : std::as_const(items))
            commands.append(expand({item}, context));
    } else {
        // Also taken when no item is left, so the result holds at least one command and the
        // program then starts without a file.
        commands.append(expand(items, context));
    }
    return commands;
}
