/*
 * Stands in for the desktop by turning launch, URL and placement calls into text lines in one
 * list, in call order, which a test can compare. Nothing is started here: running apps come from
 * add() or the test itself, and lookups read a table the test fills.
 */
#include "FakeWorkspace.h"

RunningApplication &FakeWorkspace::add(const QString &id, bool hidden, bool regular)
{
    RunningApplication app;
    // Counted from the list's length before the append: the first app gets handle 1 and process
    // 1000.
    app.handle = InstanceHandle(apps.size() + 1);
    app.bundleIdentifier = id;
    app.isHidden = hidden;
    app.regular = regular;
    app.processIdentifier = 1000 + apps.size();
    apps.append(app);
    // The reference lets a test adjust the entry, but another add() may move the list's storage
    // and leave it dangling.
    return apps.last();
}

void FakeWorkspace::openApplication(const QString &entryPath, const OpenConfiguration &c)
{
    requests << QStringLiteral("open %1 new=%2 args=[%3]")
                    .arg(entryPath)
                    .arg(c.createsNewApplicationInstance ? 1 : 0)
                    .arg(c.arguments.join(QLatin1Char(',')));
    if (!c.places.isEmpty())
        requests.last() += QStringLiteral(" places=[%1]").arg(frames(c.places));
    // Runs after the line is complete, so requests the callback causes come later.
    if (onOpen)
        onOpen(entryPath);
}

void FakeWorkspace::open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &c)
{
    QStringList list;
    for (const QUrl &u : urls)
        list << u.toString();
    requests << QStringLiteral("urls %1 new=%2 [%3]").arg(entryPath).arg(c.createsNewApplicationInstance ? 1 : 0).arg(list.join(QLatin1Char(',')));
    if (!c.places.isEmpty())
        requests.last() += QStringLiteral(" places=[%1]").arg(frames(c.places));
}

QString FakeWorkspace::frames(const QList<WindowPlace> &places)
{
    QStringList out;
    for (const WindowPlace &p : places)
        out << QStringLiteral("%1,%2 %3x%4").arg(p.frame.x()).arg(p.frame.y()).arg(p.frame.width()).arg(p.frame.height());
    return out.join(QLatin1String("; "));
}

bool FakeWorkspace::place(InstanceHandle app, const QList<WindowPlace> &places)
{
    // A refused placement leaves no line.
    if (!placesWindows)
        return false;
    requests << QStringLiteral("place %1 [%2]").arg(app).arg(frames(places));
    return true;
}

std::optional<QString> FakeWorkspace::urlForApplication(const QString &bundleID) const
{
    if (auto it = installed.constFind(bundleID); it != installed.cend())
        return *it;
    return std::nullopt;
}
