// groupsfile-rw IN OUT: what the store does with the groups file at start and on a change:
// read it, check and normalise every value, write it back atomically (fsync included).
// groupsfile-rw --generate GROUPS APPS OUT: a file of that size, browsers with profiles and
// URLs among the apps, shortcuts on the first nine groups.
// groupsfile-rw --rounds N IN OUT: N times the same inside one process, as the running store
// does it, without the process start; prints "median p10 p90" in milliseconds.
#include "BenchClock.h"
#include "model/AtomicFile.h"
#include "model/GroupsFile.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QList<AppGroup> generate(int groupCount, int appCount)
{
    static const char *const kinds[][2] = {
        {"org.gnome.Terminal.desktop", "Terminal"}, {"chromium.desktop", "Chromium"},
        {"firefox-esr.desktop", "Firefox ESR"},    {"org.gnome.Nautilus.desktop", "Files"},
        {"code.desktop", "Visual Studio Code"},     {"thunderbird.desktop", "Thunderbird"},
    };
    QList<AppGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        AppGroup group;
        group.name = QStringLiteral("Group %1").arg(g + 1);
        if (g < 9) {
            group.hotkey = Hotkey::digit(g + 1, Hotkey::Command);
            group.hideHotkey = Hotkey::digit(g + 1, Hotkey::Option | Hotkey::Command);
            group.quitHotkey = Hotkey::digit(g + 1, Hotkey::Shift | Hotkey::Command);
        }
        for (int a = 0; a < appCount; ++a) {
            const auto &kind = kinds[(g + a) % 6];
            AppItem app;
            app.bundleID = QString::fromLatin1(kind[0]);
            app.name = QString::fromLatin1(kind[1]);
            app.path = QStringLiteral("/usr/share/applications/") + app.bundleID;
            if (app.browserFamily()) {
                ProfileLaunch launch;
                launch.profileDir = QStringLiteral("Profile %1").arg(a);
                launch.profileName = QStringLiteral("Work %1").arg(a);
                launch.urlList = {QStringLiteral("https://example.org/%1/%2").arg(g).arg(a)};
                app.profileLaunches = {launch};
            }
            app.normalizeLaunches();
            group.apps.append(app);
        }
        groups.append(group);
    }
    return groups;
}

bool readAndWrite(const char *inPath, const char *outPath)
{
    QString error;
    QFile in(QString::fromLocal8Bit(inPath));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(in.errorString()));
        return false;
    }
    const auto groups = GroupsFile::read(&in, &error);
    const auto produce = [&groups](const AtomicFile::Sink &sink) { return GroupsFile::encode(*groups, sink); };
    if (!groups || !AtomicFile::write(QString::fromLocal8Bit(outPath), produce, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QString error;
    if (argc == 5 && QByteArray(argv[1]) == "--generate") {
        const QByteArray bytes = GroupsFile::encode(generate(atoi(argv[2]), atoi(argv[3])));
        if (!AtomicFile::write(QString::fromLocal8Bit(argv[4]), bytes, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (argc == 5 && QByteArray(argv[1]) == "--rounds") {
        std::vector<double> times;
        for (int i = 0, n = std::max(1, atoi(argv[2])); i < n; ++i) {
            const double start = now();
            if (!readAndWrite(argv[3], argv[4]))
                return 1;
            times.push_back(now() - start);
        }
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        std::printf("%.2f %.2f %.2f\n", times[n / 2], times[(n - 1) / 10], times[n - 1 - (n - 1) / 10]);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: groupsfile-rw IN OUT | --rounds N IN OUT | --generate GROUPS APPS OUT\n");
        return 2;
    }
    return readAndWrite(argv[1], argv[2]) ? 0 : 1;
}
