#include "platform/linux/InstanceBuilder.h"

#include <QSet>

namespace {
constexpr int kMaxDepth = 64; // a process tree deeper than this is not an application's
}

QString InstanceBuilder::launchedId(const ProcessFacts &p, const QList<Launched> &launched) const
{
    for (const Launched &l : launched)
        if (l.pid == p.pid && l.startTime == p.startTime)
            return l.desktopId;
    return {};
}

QString InstanceBuilder::exeId(const ProcessFacts &p) const
{
    if (!idForExecutable)
        return {};
    QString id;
    if (!p.exeName.isEmpty())
        id = idForExecutable(p.exeName);
    if (id.isEmpty() && !p.comm.isEmpty() && p.comm != p.exeName)
        id = idForExecutable(p.comm);
    return id;
}

QString InstanceBuilder::fileId(const QString &path) const
{
    return path.isEmpty() || !idForFile ? QString() : idForFile(path);
}

QString InstanceBuilder::installedId(const QString &id) const
{
    return id.isEmpty() || !idForAppId ? QString() : idForAppId(id);
}

bool InstanceBuilder::ownsUnit(const ProcessFacts &p) const
{
    // A unit is inherited: a program started from a terminal runs in the terminal's unit, and
    // only the process that entered the unit is the app it names.
    const ProcessFacts *parent = process && p.ppid > 0 ? process(p.ppid) : nullptr;
    return !parent || parent->cgroup != p.cgroup;
}

QString InstanceBuilder::provenanceId(const ProcessFacts &p, const QList<Launched> &launched) const
{
    if (const QString id = launchedId(p, launched); !id.isEmpty())
        return id;
    if (const QString id = fileId(p.gioDesktopFile); !id.isEmpty())
        return id;
    // A launcher script's child: its variables still name the process Ostrel started for
    // that entry, which may have exited since.
    if (p.gioPid > 0 && p.gioPid != p.pid && !p.gioFile.isEmpty()) {
        const QString id = fileId(p.gioFile);
        for (const Launched &l : launched)
            if (l.pid == p.gioPid && l.desktopId == id && p.startTime >= l.startTime)
                return id;
    }
    if (const QString id = unpinnedGioId(p, launched); !id.isEmpty())
        return id;
    if (!p.unitAppId.isEmpty() && ownsUnit(p))
        return installedId(p.unitAppId);
    return {};
}

QString InstanceBuilder::unpinnedGioId(const ProcessFacts &p, const QList<Launched> &launched) const
{
    // Ostrel's own launches carry the file without a pid (a spawned child cannot be told its
    // pid before exec). The process that has the file while its parent does not is the one
    // started for the entry; below it, only a launch of ours vouches, as above.
    if (p.gioPid != 0 || p.gioFile.isEmpty())
        return {};
    const ProcessFacts *top = &p;
    for (int depth = 0; depth < 64 && process && top->ppid > 0; ++depth) {
        const ProcessFacts *parent = process(top->ppid);
        if (!parent || parent->gioFile != p.gioFile || parent->gioPid != 0)
            break;
        top = parent;
    }
    const QString id = fileId(p.gioFile);
    if (top->pid == p.pid)
        return id;
    for (const Launched &l : launched)
        if (l.pid == top->pid && l.desktopId == id && p.startTime >= l.startTime)
            return id;
    return {};
}

QString InstanceBuilder::windowIdentity(const Window &window, const QList<Launched> &launched) const
{
    // Exact evidence first: what the window or its process says of itself, checked against
    // the installed entries, then where the process came from. WM_CLASS and the program's
    // name are guesses and come last.
    if (const QString id = installedId(window.propertyId); !id.isEmpty())
        return id;
    const ProcessFacts *p = process ? process(window.pid) : nullptr;
    if (p && !p->sandboxId.isEmpty())
        return p->sandboxId;
    if (p)
        if (const QString id = provenanceId(*p, launched); !id.isEmpty())
            return id;
    if (!window.wmClassId.isEmpty())
        return window.wmClassId;
    return p ? exeId(*p) : QString();
}

QList<InstanceBuilder::Instance> InstanceBuilder::build(const QList<Window> &windows, const QList<Launched> &launched) const
{
    // 1. Each window's own identity, then transient windows take their parent's.
    QHash<quint32, qsizetype> indexOf;
    for (qsizetype i = 0; i < windows.size(); ++i)
        indexOf.insert(windows.at(i).id, i);
    QList<QString> ids(windows.size());
    QList<qint64> pids(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        ids[i] = windowIdentity(windows.at(i), launched);
        pids[i] = windows.at(i).pid;
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        qsizetype j = i;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            const quint32 parent = windows.at(j).transientFor;
            const auto it = indexOf.constFind(parent);
            if (parent == 0 || it == indexOf.cend() || *it == j)
                break;
            j = *it;
        }
        if (j != i) {
            ids[i] = ids.at(j);
            pids[i] = pids.at(j);
        }
    }

    // 2. Which processes belong to which desktop ID: those with windows of that ID, and, for
    // windowless ancestors, what the process says of itself. A systemd unit counts only for
    // the process that entered it: children inherit it, so it would glue separately started
    // copies together.
    QHash<qint64, QSet<QString>> windowIds;
    for (qsizetype i = 0; i < windows.size(); ++i)
        if (pids.at(i) > 0 && !ids.at(i).isEmpty())
            windowIds[pids.at(i)].insert(ids.at(i));
    auto belongs = [&](const ProcessFacts &p, const QString &id) {
        const auto it = windowIds.constFind(p.pid);
        if (it != windowIds.cend())
            return it->contains(id);
        return p.sandboxId == id || provenanceId(p, launched) == id || exeId(p) == id;
    };
    auto rootOf = [&](qint64 pid, const QString &id) -> std::pair<qint64, quint64> {
        const ProcessFacts *p = process ? process(pid) : nullptr;
        if (!p)
            return {pid, 0};
        if (id.isEmpty())
            return {p->pid, p->startTime};
        // A windowless parent running the same program is a helper of the same app too
        // (a browser's zygote between the main process and its renderers).
        const QString program = p->exeName;
        for (int depth = 0; depth < kMaxDepth && p->ppid > 1; ++depth) {
            const ProcessFacts *parent = process(p->ppid);
            const bool sameProgram = parent && !program.isEmpty() && parent->exeName == program
                && !windowIds.contains(parent->pid);
            if (!parent || !(sameProgram || belongs(*parent, id)))
                break;
            p = parent;
        }
        return {p->pid, p->startTime};
    };

    // 3. Group. Unmatched windows stay apart per process; ownerless unmatched ones are dropped.
    QList<Instance> out;
    auto add = [&](qint64 rootPid, quint64 start, const QString &id, std::optional<quint32> window) {
        for (Instance &inst : out) {
            if (inst.rootPid == rootPid && inst.rootStartTime == start && inst.desktopId == id) {
                if (window)
                    inst.windows.append(*window);
                return;
            }
        }
        Instance inst{rootPid, start, id, {}};
        if (window)
            inst.windows.append(*window);
        out.append(inst);
    };
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (pids.at(i) <= 0) {
            if (!ids.at(i).isEmpty())
                add(0, 0, ids.at(i), windows.at(i).id);
            continue;
        }
        const auto [root, start] = rootOf(pids.at(i), ids.at(i));
        add(root, start, ids.at(i), windows.at(i).id);
    }
    for (const Launched &l : launched) {
        const ProcessFacts *p = process ? process(l.pid) : nullptr;
        if (!p || p->startTime != l.startTime)
            continue; // gone
        if (pids.contains(l.pid))
            continue; // its windows speak for it
        // Ostrel started it: it is a root itself, whatever its parent runs.
        add(p->pid, p->startTime, l.desktopId, std::nullopt);
    }
    return out;
}
