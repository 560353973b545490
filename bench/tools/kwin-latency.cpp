// Times Ostrel's shortcuts in a KDE Plasma Wayland session, where kglobalaccel delivers a
// press to Ostrel through the GlobalShortcuts portal. The press is kglobalaccel's own
// invokeShortcut, the path a real key takes after KWin's input stack.
//
//   kwin-latency press COMPONENT SHORTCUT STAMPS N   press to the launched program's first
//                                                    instruction (`stamp` appends it to STAMPS)
//   kwin-latency raise COMPONENT SHORTCUT N          this program's window, minimized before
//                                                    each press, until it is active again
// One median per line: the milliseconds of each round.
#include "BenchClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void invoke(const QString &component, const QString &shortcut)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), component,
                                                    QStringLiteral("org.kde.kglobalaccel.Component"),
                                                    QStringLiteral("invokeShortcut"));
    m.setArguments({shortcut});
    QDBusConnection::sessionBus().asyncCall(m);
}

QList<double> stamps(const QString &file)
{
    QList<double> out;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out.append(line.toDouble() * 1e3);
    return out;
}

// Polls `done` every 0.2 ms until it holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()> &done, double timeoutMs)
{
    const double until = now() + timeoutMs;
    while (now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        sleepMs(0.2);
    }
    return false;
}

class Window : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrel-bench-raise"));
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0), component = args.value(1), shortcut = args.value(2);
    if (mode == QLatin1String("press") && args.size() == 5) {
        const QString file = args.value(3);
        const int rounds = args.value(4).toInt();
        for (int i = 0; i < rounds; ++i) {
            const qsizetype before = stamps(file).size();
            const double t0 = now();
            invoke(component, shortcut);
            if (!waitFor([&] { return stamps(file).size() > before; }, 5000)) {
                std::fprintf(stderr, "no launch after press %d\n", i + 1);
                return 1;
            }
            std::printf("%.3f\n", stamps(file).constLast() - t0);
            std::fflush(stdout);
            sleepMs(50);
        }
        return 0;
    }
    if (mode == QLatin1String("raise") && args.size() == 4) {
        const int rounds = args.value(3).toInt();
        Window window;
        window.resize(300, 200);
        window.setTitle(QStringLiteral("Ostrel bench raise"));
        window.show();
        if (!waitFor([&] { return window.isExposed(); }, 10000)) {
            std::fprintf(stderr, "the window did not show\n");
            return 1;
        }
        // Ostrel must know the window before a press can raise it.
        sleepMs(1000);
        for (int i = 0; i < rounds; ++i) {
            window.showMinimized();
            if (!waitFor([&] { return !window.isActive(); }, 5000)) {
                std::fprintf(stderr, "the window kept the focus when minimized (round %d)\n", i + 1);
                return 1;
            }
            sleepMs(150); // KWin tells Ostrel that the window is minimized
            const double t0 = now();
            invoke(component, shortcut);
            if (!waitFor([&] { return window.isActive(); }, 5000)) {
                std::fprintf(stderr, "no raise after press %d\n", i + 1);
                return 1;
            }
            std::printf("%.3f\n", now() - t0);
            std::fflush(stdout);
            sleepMs(50);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: kwin-latency press COMPONENT SHORTCUT STAMPS N | raise COMPONENT SHORTCUT N\n");
    return 2;
}
