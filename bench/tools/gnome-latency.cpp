// Times Ostrel's shortcuts in a GNOME Shell session, where Ostrel's Shell extension grabs them.
// The press is a real key chord through mutter's RemoteDesktop API, the path of a keyboard.
//
//   gnome-latency press KEYS STAMPS N   press to the launched program's first instruction
//                                       (`stamp` appends it to STAMPS)
//   gnome-latency raise KEYS N          this program's window, minimized before each press,
//                                       until it is active again
// KEYS: evdev codes joined by commas, modifiers first ("29,125,2" is Ctrl+Super+1).
// One number per line: the milliseconds of each round.
#include "BenchClock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QGuiApplication>
#include <QRasterWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// One remote-desktop session for the whole run: mutter ends it when this connection leaves.
class Keyboard
{
public:
    bool start()
    {
        QDBusInterface rd(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                          QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
        const QDBusReply<QDBusObjectPath> session = rd.call(QStringLiteral("CreateSession"));
        if (!session.isValid())
            return false;
        m_session = std::make_unique<QDBusInterface>(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session.value().path(),
                                                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
        return m_session->call(QStringLiteral("Start")).type() != QDBusMessage::ErrorMessage;
    }
    void press(const QList<uint> &codes)
    {
        for (uint code : codes)
            m_session->asyncCall(QStringLiteral("NotifyKeyboardKeycode"), code, true);
        for (auto it = codes.crbegin(); it != codes.crend(); ++it)
            m_session->asyncCall(QStringLiteral("NotifyKeyboardKeycode"), *it, false);
    }

private:
    std::unique_ptr<QDBusInterface> m_session;
};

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
    const QString mode = args.value(0);
    QList<uint> keys;
    for (const QString &code : args.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys << code.toUInt();
    Keyboard keyboard;
    if (keys.isEmpty() || !keyboard.start()) {
        std::fprintf(stderr, "no keys, or mutter's RemoteDesktop refused a session\n");
        return 1;
    }
    if (mode == QLatin1String("press") && args.size() == 4) {
        const QString file = args.value(2);
        const int rounds = args.value(3).toInt();
        for (int i = 0; i < rounds; ++i) {
            const qsizetype before = stamps(file).size();
            const double t0 = now();
            keyboard.press(keys);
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
    if (mode == QLatin1String("raise") && args.size() == 3) {
        const int rounds = args.value(2).toInt();
        Window window;
        window.resize(300, 200);
        window.setTitle(QStringLiteral("Ostrel bench raise"));
        window.show();
        if (!waitFor([&] { return window.isExposed(); }, 10000)) {
            std::fprintf(stderr, "the window did not show\n");
            return 1;
        }
        sleepMs(1000); // Ostrel must know the window before a press can raise it
        // A window started outside a launcher may map without the focus (mutter's focus
        // stealing prevention): one press first, so that each round starts from a focused window.
        if (!window.isActive()) {
            keyboard.press(keys);
            waitFor([&] { return window.isActive(); }, 5000);
            sleepMs(200);
        }
        for (int i = 0; i < rounds; ++i) {
            window.showMinimized();
            if (!waitFor([&] { return !window.isActive(); }, 5000)) {
                std::fprintf(stderr, "the window kept the focus when minimized (round %d)\n", i + 1);
                return 1;
            }
            sleepMs(150); // the shell tells Ostrel that the window is minimized
            const double t0 = now();
            keyboard.press(keys);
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
    std::fprintf(stderr, "usage: gnome-latency press KEYS STAMPS N | raise KEYS N\n");
    return 2;
}
