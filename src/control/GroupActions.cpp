#include "control/GroupActions.h"

#include "control/AppEntry.h"
#include "control/LaunchReports.h"
#include "control/Workspace.h"
#include "model/GroupStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcActions)

namespace {

// Opens one app without telling the launch reports: the group's open has told them.
void openItem(const AppItem &item, std::optional<bool> wasRunning);

// Every instance gets the request, whatever its activation policy.
void sendToEach(const QList<RunningApplication> &apps, void (WorkspaceService::*request)(InstanceHandle))
{
    if (WorkspaceService *ws = Workspace::service())
        for (const RunningApplication &app : apps)
            (ws->*request)(app.handle);
}

void openPlainly(WorkspaceService &ws, const QString &location, const QList<WindowPlace> &places)
{
    OpenConfiguration config;
    config.places = places;
    ws.openApplication(location, config);
}

// The app's saved places handed out over its running instances in order, as many to each
// as it has windows; one without windows yet (starting) takes the rest, placed as they show.
void placeRunning(WorkspaceService &ws, const QList<RunningApplication> &instances, const QList<WindowPlace> &places)
{
    qsizetype next = 0;
    for (qsizetype i = 0; i < instances.size() && next < places.size(); ++i) {
        const qsizetype windows = ws.windowPlaces(instances[i].handle).size();
        const bool rest = windows == 0 || i == instances.size() - 1;
        ws.place(instances[i].handle, places.mid(next, rest ? -1 : windows));
        if (rest)
            break;
        next += windows;
    }
}

// Linux refuses a single argument of 128 KiB or more (MAX_ARG_STRLEN) and with it the whole
// launch; such a URL is dropped alone.
constexpr qsizetype kMaxArgumentBytes = 128 * 1024 - 1;

QList<QUrl> launchableUrls(const ProfileLaunch &launch)
{
    QList<QUrl> urls;
    for (const QUrl &url : launch.urls()) {
        if (url.toEncoded(QUrl::FullyEncoded).size() > kMaxArgumentBytes) {
            qCWarning(lcActions).noquote() << "left out a URL of" << url.toEncoded().size()
                                           << "bytes: too long for a program's arguments";
            continue;
        }
        urls.append(url);
    }
    return urls;
}

// The profile as the browser's options can take it safely, or nothing. Firefox reads a name
// after -P, and one like "--flag" would be an option of its own; Chromium's profile folder
// must be a plain folder name inside its data folder, never a way out of it.
std::optional<QString> passableProfile(AppItem::BrowserFamily family, const std::optional<QString> &dir)
{
    if (!dir)
        return std::nullopt;
    bool passable;
    if (family == AppItem::BrowserFamily::firefox)
        passable = !dir->startsWith(u'-') && !dir->contains(QChar(0));
    else
        passable = !dir->isEmpty() && *dir != QLatin1String(".") && *dir != QLatin1String("..")
                   && !dir->contains(u'/') && !dir->contains(u'\\') && !dir->contains(QChar(0));
    if (passable)
        return dir;
    qCWarning(lcActions).noquote() << "left out the browser profile" << *dir
                                   << (family == AppItem::BrowserFamily::firefox ? "(a name that reads as an option)"
                                                                                 : "(not a plain folder name)");
    return std::nullopt;
}

} // namespace

QList<RunningApplication> GroupActions::running(const AppItem &item)
{
    WorkspaceService *ws = Workspace::service();
    if (item.bundleID.isEmpty() || !ws)
        return {};
    return ws->runningApplications(item.bundleID);
}

QList<RunningApplication> GroupActions::runningApps(const AppGroup &group)
{
    QList<RunningApplication> out;
    for (const AppItem &item : group.apps)
        out += running(item);
    return out;
}

void GroupActions::open(const AppGroup &group)
{
    if (LaunchReports *reports = Workspace::launchReports())
        reports->opening(group);
    // Taken before anything launches, so one entry's launch cannot change how a later entry
    // for the same app is treated.
    QHash<QUuid, bool> wasRunning;
    for (const AppItem &item : group.apps)
        if (!wasRunning.contains(item.uid))
            wasRunning.insert(item.uid, !running(item).isEmpty());
    QStringList missing;
    for (const AppItem &item : group.apps) {
        if (!AppEntry::resolvedURL(item)) {
            if (!missing.contains(item.displayName()))
                missing << item.displayName();
            sendToEach(running(item), &WorkspaceService::unhide); // what still runs shows
            continue;
        }
        openItem(item, wasRunning.value(item.uid));
    }
    // One word for the whole group, naming each app, rather than a beep per app.
    if (!missing.isEmpty()) {
        Workspace::beep();
        Workspace::reportMissing(group.name, missing);
    }
}

void GroupActions::open(const AppItem &item, std::optional<bool> wasRunning)
{
    if (LaunchReports *reports = Workspace::launchReports())
        reports->opening(item);
    openItem(item, wasRunning);
}

namespace {

void openItem(const AppItem &item, std::optional<bool> wasRunningFlag)
{
    WorkspaceService *ws = Workspace::service();
    if (!ws)
        return;
    const QList<RunningApplication> instances = GroupActions::running(item);
    for (const RunningApplication &app : instances)
        ws->unhide(app.handle);
    const bool wasRunning = wasRunningFlag.value_or(!instances.isEmpty());
    if (!item.places.isEmpty())
        placeRunning(*ws, instances, item.places);
    // What this open launches is placed when its first window shows; the windows of a
    // running app that opens more (a browser's profiles) are left to the desktop.
    const QList<WindowPlace> launchPlaces = instances.isEmpty() ? item.places : QList<WindowPlace>();

    const std::optional<QString> location = AppEntry::resolvedURL(item);
    if (!location) {
        qCInfo(lcActions).noquote() << "cannot find" << item.name << item.bundleID;
        Workspace::beep();
        Workspace::reportMissing(QString(), {item.displayName()});
        return;
    }

    const auto family = item.browserFamily();
    struct Launch
    {
        std::optional<QString> profileDir;
        QList<QUrl> urls;
    };
    QList<Launch> launches;
    for (const ProfileLaunch &l : item.profileLaunches) {
        Launch checked{family ? passableProfile(*family, l.profileDir) : l.profileDir, launchableUrls(l)};
        if (checked.profileDir || !checked.urls.isEmpty())
            launches.append(checked);
    }

    if ((!family && !item.isOtherBrowser()) || launches.isEmpty() || (item.urlsOnlyOnLaunch && wasRunning)) {
        openPlainly(*ws, *location, launchPlaces);
        return;
    }

    if (!family) {
        QList<QUrl> urls;
        for (const Launch &l : std::as_const(launches))
            urls += l.urls;
        OpenConfiguration config;
        config.places = launchPlaces;
        ws->open(urls, *location, config);
        return;
    }

    const int step = wasRunning ? GroupActions::kLaunchStepRunningMs : GroupActions::kLaunchStepLaunchingMs;
    for (qsizetype i = 0; i < launches.size(); ++i) {
        const Launch &launch = launches[i];
        OpenConfiguration config;
        config.createsNewApplicationInstance = true;
        if (i == 0)
            config.places = launchPlaces;
        if (launch.profileDir) {
            if (*family == AppItem::BrowserFamily::firefox)
                config.arguments << QStringLiteral("-P") << *launch.profileDir;
            else
                config.arguments << QStringLiteral("--profile-directory=") + *launch.profileDir;
        }
        for (const QUrl &url : launch.urls)
            config.arguments << url.toString(QUrl::FullyEncoded);
        // Each job keeps its own copy of the location and arguments; it runs even if the
        // group changes meanwhile.
        Workspace::schedule(int(i) * step, [location = *location, config] {
            if (WorkspaceService *w = Workspace::service())
                w->openApplication(location, config);
        });
    }
}

} // namespace

void GroupActions::hide(const AppGroup &group) { sendToEach(runningApps(group), &WorkspaceService::hide); }
void GroupActions::hide(const AppItem &item) { sendToEach(running(item), &WorkspaceService::hide); }
void GroupActions::quit(const AppGroup &group) { sendToEach(runningApps(group), &WorkspaceService::terminate); }
void GroupActions::quit(const AppItem &item) { sendToEach(running(item), &WorkspaceService::terminate); }

QString GroupActions::saveLayout(AppGroup &group)
{
    WorkspaceService *ws = Workspace::service();
    bool anyRunning = false, anySaved = false;
    for (AppItem &item : group.apps) {
        QList<WindowPlace> places;
        const QList<RunningApplication> instances = running(item);
        for (const RunningApplication &app : instances)
            places += ws->windowPlaces(app.handle);
        anyRunning = anyRunning || !instances.isEmpty();
        if (places.isEmpty())
            continue;
        item.places = places;
        anySaved = true;
    }
    if (anySaved)
        return {};
    if (!anyRunning)
        return QCoreApplication::translate("GroupActions", "None of the apps of %1 is running.").arg(group.name);
    return QCoreApplication::translate("GroupActions", "This desktop does not tell Ostrel where the windows of %1 are.")
        .arg(group.name);
}

bool GroupActions::forgetLayout(AppGroup &group)
{
    bool had = false;
    for (AppItem &item : group.apps) {
        had = had || !item.places.isEmpty();
        item.places.clear();
    }
    return had;
}

QString GroupActions::saveLayout(GroupStore &store, const QUuid &id)
{
    const std::optional<GroupBinding> binding = store.binding(id);
    if (!binding)
        return QCoreApplication::translate("GroupActions", "The group is gone.");
    AppGroup group = binding->get();
    const QString why = saveLayout(group);
    if (why.isEmpty()) {
        qCInfo(lcActions).noquote() << "saved the layout of" << group.name;
        binding->set(group);
    }
    return why;
}

void GroupActions::forgetLayout(GroupStore &store, const QUuid &id)
{
    const std::optional<GroupBinding> binding = store.binding(id);
    if (!binding)
        return;
    AppGroup group = binding->get();
    if (forgetLayout(group)) {
        qCInfo(lcActions).noquote() << "forgot the layout of" << group.name;
        binding->set(group);
    }
}

bool GroupActions::hasLayout(const AppGroup &group)
{
    return std::any_of(group.apps.cbegin(), group.apps.cend(), [](const AppItem &a) { return !a.places.isEmpty(); });
}

void GroupActions::toggleHidden(const AppGroup &group)
{
    WorkspaceService *ws = Workspace::service();
    QList<RunningApplication> candidates, starting;
    for (const RunningApplication &app : runningApps(group)) {
        if (app.regular)
            candidates.append(app);
        else if (app.starting)
            starting.append(app);
    }
    if (ws && candidates.isEmpty() && !starting.isEmpty()) {
        // Nothing shows yet: the apps hide as their windows appear.
        for (const RunningApplication &app : std::as_const(starting))
            ws->hide(app.handle);
        return;
    }
    if (!ws || candidates.isEmpty()) {
        Workspace::beep();
        return;
    }
    const bool allHidden = std::all_of(candidates.cbegin(), candidates.cend(),
                                       [](const RunningApplication &a) { return a.isHidden; });
    if (allHidden) {
        for (const RunningApplication &app : std::as_const(candidates))
            ws->unhide(app.handle);
        ws->activate(candidates.first().handle);
    } else {
        for (const RunningApplication &app : std::as_const(candidates))
            ws->hide(app.handle);
    }
}
