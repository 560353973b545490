#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

/// What Ostrel needs to know of one process to tell which desktop entry it runs.
struct ProcessFacts
{
    qint64 pid = 0;
    qint64 ppid = 0;
    quint64 startTime = 0;
    QString comm;
    QString exeName;        ///< base name of /proc/PID/exe; empty when unreadable
    QString sandboxId;      ///< Flatpak app ID or snap desktop ID
    QString gioDesktopFile; ///< GIO_LAUNCHED_DESKTOP_FILE, only when meant for this pid
    QString unitAppId;      ///< app ID of its systemd scope or service
    QByteArray cgroup;      ///< /proc/PID/cgroup as read: equal to the parent's when inherited
    QString gioFile;        ///< GIO_LAUNCHED_DESKTOP_FILE as it stands, maybe inherited
    qint64 gioPid = 0;      ///< GIO_LAUNCHED_DESKTOP_FILE_PID as it stands
};

/// Reads processes from /proc, caching each one's facts for as long as the same process
/// (pid + start time) lives: only its stat file is read again on later scans.
class ProcessTable
{
public:
    explicit ProcessTable(QString procRoot = QStringLiteral("/proc"));

    /// Starts a scan: facts of processes not looked up until `endScan` are dropped then.
    void beginScan();
    void endScan();

    /// The process with that pid, or nullptr when it does not exist (any more).
    const ProcessFacts *lookup(qint64 pid);

    /// A /proc file's contents, at most `limit` bytes; empty when unreadable.
    static QByteArray readFile(const QString &path, qsizetype limit = 64 * 1024);

    /// The pids of every process now in /proc.
    QList<qint64> allPids() const;

    /// Whether `pid` still names the process that started at `startTime`.
    bool isAlive(qint64 pid, quint64 startTime) const;

private:
    QString m_root;
    QHash<qint64, ProcessFacts> m_cache;
    QSet<qint64> m_seen;
    QSet<qint64> m_missing;
    QSet<qint64> m_unsettled; ///< read in the middle of exec: read again
};
