/*
 * Turns a command line with field codes such as %f and %U into argument lists, without running
 * anything or involving a shell. Parsing first splits the line into words by its quoting rules,
 * then checks every code, and stores the words with their codes still in place. Expansion later
 * fills those words from the caller's items and context, and relies on parsing having rejected
 * malformed codes. URL launches first turn the URLs into items and may yield several commands;
 * plain arguments yield one.
 */
#include "platform/ExecCommand.h"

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

// Walks the line once, gathering one word in `current`. Adjacent quoted and bare pieces join, so
// a"b c"d is the single word ab cd. On failure it writes `error` without a null check, so the
// caller must pass a valid pointer.
std::optional<QStringList> split(const QString &exec, QString *error)
{
    QStringList words;
    QString current;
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
        // Set before the quotes are looked at, so that "" still counts as a word and yields an
        // empty argument.
        inWord = true;
        if (c == QLatin1Char('"')) {
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar q = exec[i];
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                // Inside double quotes a backslash escapes only these four characters. Before any
                // other it stays in the text: "a\$b" gives a$b, but "a\tb" keeps both the
                // backslash and the t.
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
            current.append(QStringView(exec).sliced(i + 1, end - i - 1));
            // Leaves `i` on the closing quote; the loop's own increment steps past it. For 'ab' at
            // index 0, `end` is 3 and the slice takes 2 characters from index 1.
            i = end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 == n) {
                *error = QStringLiteral("trailing backslash");
                return std::nullopt;
            }
            current.append(exec[++i]);
        } else if (isShellControl(c)) {
            *error = QStringLiteral("unquoted shell character '%1'").arg(c);
            return std::nullopt;
        } else {
            current.append(c);
        }
    }
    if (inWord)
        words.append(current);
    return words;
}

} // namespace

// `error` may be null and is written only on failure. Codes are checked after splitting, so quotes
// no longer matter here.
std::optional<ExecCommand> ExecCommand::parse(const QString &exec, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    std::optional<QStringList> words = split(exec, error);
    if (!words)
        return std::nullopt;
    // The second test catches a line that starts with "", which splits into an empty first word.
    if (words->isEmpty() || words->first().isEmpty()) {
        *error = QStringLiteral("no program");
        return std::nullopt;
    }

    ExecCommand command;
    int fileCodes = 0;
    for (qsizetype w = 0; w < words->size(); ++w) {
        const QString &word = words->at(w);
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%'))
                continue;
            if (i + 1 == word.size()) {
                *error = QStringLiteral("'%' at the end of a word");
                return std::nullopt;
            }
            const QChar code = word[++i];
            // Comes before the program check, so a program name may contain %% but no other code.
            if (code == QLatin1Char('%'))
                continue;
            if (w == 0) {
                *error = QStringLiteral("field code in the program");
                return std::nullopt;
            }
            const bool alone = word.size() == 2;
            switch (code.unicode()) {
            case 'f': case 'u': case 'F': case 'U':
                // These two can become several arguments, which has no meaning in the middle of a
                // word such as --open=%F; %f and %u are allowed there.
                if ((code == QLatin1Char('F') || code == QLatin1Char('U')) && !alone) {
                    *error = QStringLiteral("%%1 inside a word").arg(code);
                    return std::nullopt;
                }
                // A later code overwrites the placeholder, which is harmless because a count above
                // one fails after the loop.
                ++fileCodes;
                command.m_placeholder = code == QLatin1Char('f') ? Placeholder::File
                                      : code == QLatin1Char('F') ? Placeholder::Files
                                      : code == QLatin1Char('u') ? Placeholder::Url
                                                                 : Placeholder::Urls;
                break;
            case 'i':
                if (!alone) {
                    *error = QStringLiteral("%i inside a word");
                    return std::nullopt;
                }
                break;
            case 'c': case 'k':
                break;
            default:
                if (!isDeprecatedCode(code)) {
                    *error = QStringLiteral("unknown field code %%1").arg(code);
                    return std::nullopt;
                }
            }
        }
    }
    if (fileCodes > 1) {
        *error = QStringLiteral("more than one of %f %F %u %U");
        return std::nullopt;
    }
    // Moved only now, since the loop's `word` refers into this list.
    command.m_words = std::move(*words);
    return command;
}

// Builds one argument list. Splitting is already done, so a substituted value containing spaces
// remains one argument.
QStringList ExecCommand::expand(const QStringList &items, const Context &context) const
{
    QStringList argv;
    for (const QString &word : m_words) {
        // With no items the word vanishes instead of leaving an empty argument.
        if (word == QLatin1String("%F") || word == QLatin1String("%U")
            || word == QLatin1String("%f") || word == QLatin1String("%u")) {
            argv.append(items);
            continue;
        }
        if (word == QLatin1String("%i")) {
            if (!context.icon.isEmpty())
                argv << QStringLiteral("--icon") << context.icon;
            continue;
        }
        if (!word.contains(QLatin1Char('%'))) {
            argv.append(word);
            continue;
        }
        QString out;
        // "%d" alone adds no argument, while "%c" with an empty name still adds an empty one.
        bool onlyDropped = true; // a word of nothing but deprecated codes disappears
        QStringList rest;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%')) {
                out.append(word[i]);
                onlyDropped = false;
                continue;
            }
            // Parsing refused a '%' at the end of a word, so a code always follows.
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
                    out.append(items.first());
                    rest = items.mid(1);
                }
                break;
            }
        }
        if (!onlyDropped)
            argv.append(out);
        // With items a and b, "--file=%f" becomes --file=a followed by b.
        argv.append(rest);
    }
    // Without a file code in the line, the items go at the end.
    if (m_placeholder == Placeholder::None)
        argv.append(items);
    return argv;
}

QStringList ExecCommand::withArguments(const QStringList &arguments, const Context &context) const
{
    return expand(arguments, context);
}

// Unusable URLs are skipped silently, so the result can be a command with no items at all.
QList<QStringList> ExecCommand::withUrls(const QList<QUrl> &urls, const Context &context) const
{
    const bool wantsFiles = m_placeholder == Placeholder::File || m_placeholder == Placeholder::Files;
    QStringList items;
    for (const QUrl &url : urls) {
        if (!url.isValid() || url.isRelative() || url.scheme().isEmpty())
            continue;
        QString item;
        if (wantsFiles) {
            if (!url.isLocalFile())
                continue;
            item = url.toLocalFile();
        } else {
            item = url.toString(QUrl::FullyEncoded);
        }
        // The program would read a leading '-' as an option.
        if (item.isEmpty() || item.startsWith(QLatin1Char('-')))
            continue;
        items.append(item);
    }
    QList<QStringList> commands;
    // %f and %u take one item per command: three URLs give three commands, whereas %F, %U or no
    // code give one. An empty list takes the other branch, so the program still starts.
    if ((m_placeholder == Placeholder::File || m_placeholder == Placeholder::Url) && items.size() > 1) {
        for (const QString &item : std::as_const(items))
            commands.append(expand({item}, context));
    } else {
        commands.append(expand(items, context));
    }
    return commands;
}
