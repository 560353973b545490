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

namespace {

struct AppUnit
{
    bool scope = false; ///< a scope, which a launcher places a process in; else a service
    qint64 number = 0;  ///< the number ending a scope's name, 0 when none
};

// GNOME, GLib and Ostrel name an app's scope after the process they place in it
// (`app-gnome-<id>-<pid>.scope`); KDE runs apps as services of the user's systemd.
AppUnit appUnit(const QByteArray &cgroup)
{
    for (const QByteArray &line : cgroup.split('\n')) {
        const QList<QByteArray> parts = line.split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            if (!it->startsWith("app-") || !(it->endsWith(".scope") || it->endsWith(".service")))
                continue;
            if (it->endsWith(".service"))
                return {};
            const QByteArray name = it->chopped(6);
            bool ok = false;
            const qint64 n = name.mid(name.lastIndexOf('-') + 1).toLongLong(&ok);
            return {true, ok ? n : 0};
        }
    }
    return {};
}

// The service manager (pid 1, or the user's systemd as subreaper) adopts orphans; it starts
// apps only as units of their own, never by placing a child of its own in an app's scope.
bool isServiceManager(const ProcessFacts &p)
{
    for (const QByteArray &line : p.cgroup.split('\n'))
        if (line.endsWith("/init.scope"))
            return true;
    return false;
}

} // namespace

const ProcessFacts *InstanceBuilder::unitOwner(const ProcessFacts &p) const
{
    // A unit is inherited, so the app it names is the process that entered it and what that
    // process started (a wrapper's program), found by going up while the parent shares the
    // unit. A process in a scope without a parent, or adopted by the service manager, was
    // orphaned there: its starter left. A service's own process is the manager's child.
    const ProcessFacts *top = &p;
    for (int depth = 0; depth < kMaxDepth && process && top->ppid > 1; ++depth) {
        const ProcessFacts *parent = process(top->ppid);
        if (!parent || parent->cgroup != p.cgroup)
            break;
        top = parent;
    }
    const AppUnit unit = appUnit(p.cgroup);
    if (!unit.scope || unit.number == top->pid)
        return top;
    const ProcessFacts *parent = process && top->ppid > 1 ? process(top->ppid) : nullptr;
    return parent && !isServiceManager(*parent) ? top : nullptr;
}

InstanceBuilder::Provenance InstanceBuilder::provenance(const ProcessFacts &p, const QList<Launched> &launched) const
{
    if (const QString id = launchedId(p, launched); !id.isEmpty())
        return {id, p.pid, p.startTime};
    if (const QString id = fileId(p.gioDesktopFile); !id.isEmpty())
        return {id, p.pid, p.startTime};
    if (Provenance gio = pinnedGio(p, launched); !gio.id.isEmpty())
        return gio;
    if (Provenance gio = unpinnedGio(p, launched); !gio.id.isEmpty())
        return gio;
    if (!p.unitAppId.isEmpty())
        if (const ProcessFacts *owner = unitOwner(p))
            if (const QString id = installedId(p.unitAppId); !id.isEmpty())
                return {id, owner->pid, owner->startTime};
    return {};
}

InstanceBuilder::Provenance InstanceBuilder::pinnedGio(const ProcessFacts &p, const QList<Launched> &launched) const
{
    // Inherited variables that name another pid: the launch is the process they name, or one
    // of ours that carries its launch on, found up the process's own tree. Off the tree only
    // while the launch has exited and is kept on record for what it left behind (a launcher
    // script's `setsid prog &`): an orphan of a launch that runs is not the launch.
    if (p.gioPid <= 0 || p.gioPid == p.pid || p.gioFile.isEmpty())
        return {};
    const QString id = fileId(p.gioFile);
    if (id.isEmpty())
        return {};
    const ProcessFacts *q = &p;
    for (int depth = 0; depth < kMaxDepth && process && q->ppid > 0; ++depth) {
        const ProcessFacts *parent = process(q->ppid);
        if (!parent || parent->gioFile != p.gioFile || parent->gioPid != p.gioPid || parent->startTime > p.startTime)
            break;
        if (parent->pid == p.gioPid || launchedId(*parent, launched) == id)
            return {id, parent->pid, parent->startTime};
        q = parent;
    }
    for (const Launched &l : launched) {
        if (l.pid != p.gioPid || l.desktopId != id || p.startTime < l.startTime)
            continue;
        const ProcessFacts *origin = process ? process(l.pid) : nullptr;
        if (!origin || origin->startTime != l.startTime)
            return {id, l.pid, l.startTime};
    }
    return {};
}

InstanceBuilder::Provenance InstanceBuilder::unpinnedGio(const ProcessFacts &p, const QList<Launched> &launched) const
{
    // A launcher that sets the file without a pid leaves it to every descendant too, and an
    // orphan cannot be told from the launch by it: only a launch of ours vouches (the
    // launched process itself, recorded again when Ostrel restarts, or a process below it).
    if (p.gioPid != 0 || p.gioFile.isEmpty())
        return {};
    const ProcessFacts *top = &p;
    for (int depth = 0; depth < kMaxDepth && process && top->ppid > 0; ++depth) {
        const ProcessFacts *parent = process(top->ppid);
        if (!parent || parent->gioFile != p.gioFile || parent->gioPid != 0)
            break;
        top = parent;
    }
    const QString id = fileId(p.gioFile);
    if (id.isEmpty())
        return {};
    if (top->pid == p.pid)
        return {};
    for (const Launched &l : launched)
        if (l.pid == top->pid && l.desktopId == id && p.startTime >= l.startTime)
            return {id, l.pid, l.startTime};
    return {};
}

bool InstanceBuilder::belowOwnWindow(const ProcessFacts &p, qint64 originPid, const QSet<qint64> &windowPids) const
{
    // Provenance passes down the launch's own tree only until a process that shows windows:
    // what that one starts (a terminal's shell and its programs) is not the launch.
    const ProcessFacts *q = &p;
    bool windowAbove = false;
    for (int depth = 0; depth < kMaxDepth && q->pid != originPid; ++depth) {
        q = process && q->ppid > 1 ? process(q->ppid) : nullptr;
        if (!q)
            return false;
        windowAbove = windowAbove || windowPids.contains(q->pid);
    }
    return windowAbove && q->pid == originPid;
}

QString InstanceBuilder::identify(const Window &window, const QList<Launched> &launched, const QSet<qint64> &windowPids, Looks *looks,
                                  std::optional<Provenance> *asked) const
{
    const ProcessFacts *p = process ? process(window.pid) : nullptr;
    if (p && !p->sandboxId.isEmpty()) {
        const QString id = installedId(window.propertyId);
        return id.isEmpty() ? p->sandboxId : id;
    }
    // Where the process came from outranks what the window says of itself: a user's own entry
    // for a program keeps its windows whatever the program's app id or class claims. The
    // launch's first window shows what its windows look like; a later one that looks
    // otherwise and that another entry claims by its exact StartupWMClass is that entry's
    // (a web app inside its browser's process, and the other way round).
    if (p) {
        const Provenance from = provenance(*p, launched);
        if (asked)
            *asked = from;
        if (!from.id.isEmpty() && !belowOwnWindow(*p, from.originPid, windowPids)) {
            const auto key = std::pair(from.originPid, from.originStart);
            const auto first = looks->constFind(key);
            if (first == looks->cend()) {
                looks->insert(key, window.look);
                return from.id;
            }
            const bool alike = first->isEmpty() || window.look.isEmpty() || *first == window.look;
            if (!alike && !window.claimedBy.isEmpty())
                return window.claimedBy;
            return from.id;
        }
    }
    // Then what the window claims, checked against the installed entries. WM_CLASS and the
    // program's name are guesses and come last.
    if (const QString id = installedId(window.propertyId); !id.isEmpty())
        return id;
    if (!window.wmClassId.isEmpty())
        return window.wmClassId;
    return p ? exeId(*p) : QString();
}

QString InstanceBuilder::windowIdentity(const Window &window, const QList<Launched> &launched) const
{
    Looks looks = m_looks;
    return identify(window, launched, {window.pid}, &looks);
}

QList<InstanceBuilder::Instance> InstanceBuilder::build(const QList<Window> &windows, const QList<Launched> &launched)
{
    // 1. Each window's own identity, then transient windows take their parent's.
    QHash<quint32, qsizetype> indexOf;
    for (qsizetype i = 0; i < windows.size(); ++i)
        indexOf.insert(windows.at(i).id, i);
    QList<QString> ids(windows.size());
    QList<qint64> pids(windows.size());
    QSet<qint64> windowPids;
    for (const Window &w : windows)
        if (w.pid > 0)
            windowPids.insert(w.pid);
    // A launch's look is kept while the launch has windows or its process lives (an app that
    // went on in the tray shows the same windows when it comes back).
    Looks looks = m_looks;
    Looks seen;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        std::optional<Provenance> from; // walking the process tree once per window
        ids[i] = identify(windows.at(i), launched, windowPids, &looks, &from);
        pids[i] = windows.at(i).pid;
        // A sandboxed app's window is identified without it.
        if (const ProcessFacts *p = !from && process ? process(windows.at(i).pid) : nullptr)
            from = provenance(*p, launched);
        if (from) {
            const auto key = std::pair(from->originPid, from->originStart);
            if (!from->id.isEmpty() && looks.contains(key))
                seen.insert(key, looks.value(key));
        }
    }
    for (auto it = looks.cbegin(); it != looks.cend(); ++it) {
        const ProcessFacts *origin = process ? process(it.key().first) : nullptr;
        if (origin && origin->startTime == it.key().second)
            seen.insert(it.key(), it.value());
    }
    m_looks = seen;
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
