#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// The Exec line of a desktop entry, split into words with its field codes still in place.
///
/// Splitting follows the quoting rules of desktop entries, with the leniency GLib and KIO
/// show towards hand-written entries:
/// - words are separated by unquoted spaces or tabs; a word may join bare, "double-quoted"
///   and 'single-quoted' pieces (`env FOO="a b" app` is common);
/// - inside double quotes \" \` \$ \\ are escapes, any other backslash stays as it is;
///   a bare `$` or backquote inside double quotes is taken literally;
/// - outside quotes a backslash takes the next character literally (Wine writes paths so);
/// - outside quotes the shell's control characters | & ; < > ( ) $ ` make the line invalid:
///   such a line was written for a shell, and we never run one, so it would not do what it
///   says. ~ * ? # are taken literally, as GLib does.
/// Field codes are expanded after quotes are undone. `%F`, `%U` and `%i` must stand alone as
/// a whole word; at most one of %f %F %u %U may appear; an unknown code makes the line
/// invalid. The deprecated %d %D %n %N %v %m are dropped.
///
/// No file name or URL may ever be read as shell code, so a line is also invalid when
/// - a field code stands inside quotes (only %% may): `sh -c "echo %u"`;
/// - a field code is in the command string of a shell (sh, bash, dash, zsh, … with -c),
///   wherever the shell stands in the line (after env, nice, a terminal's -e), or among the
///   shell's options: `sh -c echo%u`, `bash -c %u`. After the string, codes are the shell's
///   positional parameters: `sh -c 'exec app "$1"' sh %u` is the safe way and is accepted;
/// - a field code is in the first word of a terminal's command (`xterm -e %u`), which xterm
///   and konsole hand to a shell when it is one word;
/// - a field code is in the string of `env -S`, which env splits again; that string's words
///   count as words of the line for the rule above (`env -S 'sh -c' %u` is invalid);
/// - the line holds a NUL, which would silently cut a word short.
/// Expanded values holding a NUL (a file name, the name or icon) are left out for that reason.
class ExecCommand
{
public:
    /// Where the files or URLs go.
    enum class Placeholder { None, File, Files, Url, Urls };

    /// What `%i`, `%c` and `%k` stand for.
    struct Context
    {
        QString icon;      ///< Icon; `%i` expands to nothing when empty
        QString name;      ///< localized Name
        QString entryPath; ///< the entry file
    };

    /// The line split into words; nothing, with the reason in `error`, for a line that must
    /// not be run (empty, unterminated quote, shell syntax, unknown or misplaced field code,
    /// a field code a shell would read, a NUL).
    static std::optional<ExecCommand> parse(const QString &exec, QString *error = nullptr);

    /// The program word: a name to look up on PATH or a path.
    QString program() const { return m_words.value(0); }
    /// Every word, quotes undone, field codes unexpanded.
    QStringList words() const { return m_words; }
    Placeholder placeholder() const { return m_placeholder; }

    /// One argument vector (program first) with `arguments` where the file or URL code
    /// stands — all of them, even for %u/%f, since launch arguments such as "-P name" belong
    /// together — or appended at the end when there is no such code.
    QStringList withArguments(const QStringList &arguments, const Context &context) const;

    /// The argument vectors to start for `urls`: %U/%F take them all in one process, %u/%f
    /// start one process per URL, no code appends them all to one process. %f/%F get local
    /// paths, so URLs other than file: are left out for them. Only absolute URLs with a
    /// scheme are passed. With no URL left, one vector without the code.
    QList<QStringList> withUrls(const QList<QUrl> &urls, const Context &context) const;

private:
    QStringList expand(const QStringList &items, const Context &context) const;

    QStringList m_words;
    Placeholder m_placeholder = Placeholder::None;
};
