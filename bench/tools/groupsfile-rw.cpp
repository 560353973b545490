// groupsfile-rw IN OUT: what the store does with the groups file at start and on a change:
// read it, check and normalise every value, write it back atomically (fsync included).
// groupsfile-rw --generate GROUPS APPS OUT: a file of that size, browsers with profiles and
// URLs among the apps, shortcuts on the first nine groups.
#include "model/AtomicFile.h"
#include "model/GroupsFile.h"

#include <QFile>

#include <cstdio>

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: groupsfile-rw IN OUT | --generate GROUPS APPS OUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(in.errorString()));
        return 1;
    }
    const auto groups = GroupsFile::read(&in, &error);
    const auto produce = [&groups](const AtomicFile::Sink &sink) { return GroupsFile::encode(*groups, sink); };
    if (!groups || !AtomicFile::write(QString::fromLocal8Bit(argv[2]), produce, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
