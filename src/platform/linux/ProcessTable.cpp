#include "platform/linux/ProcessTable.h"

#include "platform/linux/ProcessInfo.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// /proc files report size 0, so QFile::readAll would stat and loop; a plain read is cheaper
// and a scan reads several of these per new process.
QByteArray ProcessTable::readFile(const QString &path, qsizetype limit)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    char buf[4096];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

ProcessTable::ProcessTable(QString procRoot)
    : m_root(std::move(procRoot))
{
}

void ProcessTable::beginScan()
{
    m_seen.clear();
    m_missing.clear();
}

void ProcessTable::endScan()
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (m_seen.contains(it.key())) {
            ++it;
        } else {
            m_unsettled.remove(it.key());
            it = m_cache.erase(it);
        }
    }
}

const ProcessFacts *ProcessTable::lookup(qint64 pid)
{
    if (pid <= 0 || m_missing.contains(pid))
        return nullptr;
    auto cached = m_cache.find(pid);
    if (m_seen.contains(pid))
        return cached == m_cache.end() ? nullptr : &cached.value();

    const QString dir = m_root + QLatin1Char('/') + QString::number(pid);
    std::optional<ProcessInfo::Stat> stat = ProcessInfo::parseStat(readFile(dir + QLatin1String("/stat")));
    // A zombie has exited: its pidfd fired already, and its reaping sends no event.
    if (stat && (stat->state == 'Z' || stat->state == 'X'))
        stat.reset();
    if (!stat) {
        m_missing.insert(pid);
        m_unsettled.remove(pid);
        if (cached != m_cache.end())
            m_cache.erase(cached);
        return nullptr;
    }
    m_seen.insert(pid);
    // The same process keeps its facts, unless it ran exec since (a launcher's child is read
    // once before it becomes the app).
    if (cached != m_cache.end() && cached->startTime == stat->startTime && cached->comm == stat->comm && !m_unsettled.contains(pid))
        return &cached.value();

    ProcessFacts facts;
    facts.pid = pid;
    facts.ppid = stat->ppid;
    facts.startTime = stat->startTime;
    facts.comm = stat->comm;
    const QString exe = QFileInfo(dir + QLatin1String("/exe")).symLinkTarget();
    facts.exeName = QFileInfo(exe).fileName();
    // A deleted binary (after an upgrade) reads as "name (deleted)".
    if (facts.exeName.endsWith(QLatin1String(" (deleted)")))
        facts.exeName.chop(10);
    facts.sandboxId = ProcessInfo::flatpakAppId(readFile(dir + QLatin1String("/root/.flatpak-info")));
    if (facts.sandboxId.isEmpty())
        facts.sandboxId = ProcessInfo::snapDesktopId(readFile(dir + QLatin1String("/attr/current")));
    const QByteArray environment = readFile(dir + QLatin1String("/environ"), 1024 * 1024);
    // In the middle of exec the environment reads empty (the new program's name may show
    // already): read again at the next scan.
    if (environment.isEmpty() && ::access(QFile::encodeName(dir + QLatin1String("/environ")).constData(), R_OK) == 0)
        m_unsettled.insert(pid);
    else
        m_unsettled.remove(pid);
    const ProcessInfo::GioLaunch gio = ProcessInfo::gioLaunch(environment);
    facts.gioFile = gio.file;
    facts.gioPid = gio.pid;
    if (gio.pid == pid)
        facts.gioDesktopFile = gio.file;
    facts.cgroup = readFile(dir + QLatin1String("/cgroup"));
    facts.unitAppId = ProcessInfo::unitAppId(facts.cgroup);
    return &m_cache.insert(pid, facts).value();
}

bool ProcessTable::isAlive(qint64 pid, quint64 startTime) const
{
    const std::optional<ProcessInfo::Stat> stat =
        ProcessInfo::parseStat(readFile(m_root + QLatin1Char('/') + QString::number(pid) + QLatin1String("/stat")));
    return stat && stat->startTime == startTime && stat->state != 'Z' && stat->state != 'X';
}

QList<qint64> ProcessTable::allPids() const
{
    QList<qint64> out;
    const QByteArray root = QFile::encodeName(m_root);
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return out;
    while (const dirent *e = ::readdir(dir)) {
        bool ok = false;
        const qint64 pid = QByteArray(e->d_name).toLongLong(&ok);
        if (ok && pid > 0)
            out.append(pid);
    }
    ::closedir(dir);
    return out;
}
