// A Qt test client in the shapes that make running apps hard to recognise:
//   --frameless     a frameless window (Qt lists _KDE_NET_WM_WINDOW_TYPE_OVERRIDE first)
//   --late MS       the window maps MS milliseconds after start
//   --no-window     no window at all, as a tray app without a tray
//   --daemon        forks, the parent exits at once, the child shows the window
//   --app-id ID     claims the app id ID (a Wayland toplevel's app id; _KDE_NET_WM_DESKTOP_FILE on X11)
//   --env-to FILE   writes its environment to FILE first, for tests of what a launcher passes on
//   --stay          lives on when its window is closed, as an app that keeps running in the tray
// Its WM_CLASS is Qt's: the program's name, or what Qt's own -name option says. SIGTERM and
// closing the window end it.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    bool frameless = false, noWindow = false, daemon = false, stay = false;
    int lateMs = 0;
    const char *appId = nullptr;
    const char *envFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frameless"))
            frameless = true;
        else if (!std::strcmp(argv[i], "--no-window"))
            noWindow = true;
        else if (!std::strcmp(argv[i], "--daemon"))
            daemon = true;
        else if (!std::strcmp(argv[i], "--stay"))
            stay = true;
        else if (!std::strcmp(argv[i], "--late") && i + 1 < argc)
            lateMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--app-id") && i + 1 < argc)
            appId = argv[++i];
        else if (!std::strcmp(argv[i], "--env-to") && i + 1 < argc)
            envFile = argv[++i];
    }
    if (envFile) {
        if (FILE *f = std::fopen(envFile, "w")) {
            for (char **e = environ; *e; ++e)
                std::fprintf(f, "%s\n", *e);
            std::fclose(f);
        }
    }
    if (appId)
        QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(appId));
    if (daemon) {
        const pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0)
            return 0; // the launcher's process ends; the app goes on in the child
        ::setsid();
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(!stay);
    std::signal(SIGTERM, [](int) { ::_exit(0); });
    QLabel window(QStringLiteral("identity client"));
    window.resize(200, 80);
    if (frameless)
        window.setWindowFlags(Qt::FramelessWindowHint);
    if (!noWindow)
        QTimer::singleShot(lateMs, &window, [&window] { window.show(); });
    return app.exec();
}
