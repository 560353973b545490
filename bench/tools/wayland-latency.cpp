// Times Ostrel's shortcuts in a Wayland session, pressed the way that desktop delivers them.
//
//   wayland-latency press PRESS STAMPS N   press to the launched program's first instruction
//                                          (`stamp` appends it to STAMPS)
//   wayland-latency raise PRESS N          this program's window, minimized before each press,
//                                          until it is active again
// PRESS names the press:
//   kglobalaccel:COMPONENT:SHORTCUT   KDE: kglobalaccel's own invokeShortcut, the path a real key
//                                     takes after KWin's input stack, on to the portal and Ostrel
//   keys:CODES                        GNOME: a real key chord through mutter's RemoteDesktop API;
//                                     evdev codes, modifiers first ("29,125,2" is Ctrl+Super+1)
// One number per line: the milliseconds of each round. BENCH_TRACE=1 also writes each round's
// press and end on CLOCK_MONOTONIC to stderr, to line them up with the logs of the others.
#include "BenchClock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QFile>
#include <QGuiApplication>
#include <QRasterWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

class Presser
{
public:
    virtual ~Presser() = default;
    virtual void press() = 0;
};

class KGlobalAccelPresser : public Presser
{
public:
    KGlobalAccelPresser(QString component, QString shortcut) : m_component(std::move(component)), m_shortcut(std::move(shortcut)) {}
    void press() override
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), m_component,
                                                        QStringLiteral("org.kde.kglobalaccel.Component"),
                                                        QStringLiteral("invokeShortcut"));
        m.setArguments({m_shortcut});
        QDBusConnection::sessionBus().asyncCall(m);
    }

private:
    QString m_component, m_shortcut;
};

// One remote-desktop session for the whole run: mutter ends it when this connection leaves.
class RemoteDesktopPresser : public Presser
{
public:
    explicit RemoteDesktopPresser(QList<uint> codes) : m_codes(std::move(codes)) {}
    bool start()
    {
        QDBusInterface rd(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                          QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
        const QDBusReply<QDBusObjectPath> session = rd.call(QStringLiteral("CreateSession"));
        if (m_codes.isEmpty() || !session.isValid())
            return false;
        m_session = std::make_unique<QDBusInterface>(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session.value().path(),
                                                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
        return m_session->call(QStringLiteral("Start")).type() != QDBusMessage::ErrorMessage;
    }
    void press() override
    {
        for (uint code : std::as_const(m_codes))
            m_session->asyncCall(QStringLiteral("NotifyKeyboardKeycode"), code, true);
        for (auto it = m_codes.crbegin(); it != m_codes.crend(); ++it)
            m_session->asyncCall(QStringLiteral("NotifyKeyboardKeycode"), *it, false);
    }

private:
    QList<uint> m_codes;
    std::unique_ptr<QDBusInterface> m_session;
};

std::unique_ptr<Presser> presser(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() == 3 && parts[0] == QLatin1String("kglobalaccel"))
        return std::make_unique<KGlobalAccelPresser>(parts[1], parts[2]);
    if (parts.size() == 2 && parts[0] == QLatin1String("keys")) {
        QList<uint> codes;
        for (const QString &code : parts[1].split(QLatin1Char(','), Qt::SkipEmptyParts))
            codes << code.toUInt();
        auto keys = std::make_unique<RemoteDesktopPresser>(codes);
        if (keys->start())
            return keys;
        std::fprintf(stderr, "no keys, or mutter's RemoteDesktop refused a session\n");
    }
    return nullptr;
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

void trace(const char *mode, int round, double t0, double t1)
{
    static const bool on = qEnvironmentVariableIntValue("BENCH_TRACE") == 1;
    if (on)
        std::fprintf(stderr, "trace %s %d: pressed %.3f done %.3f\n", mode, round + 1, t0, t1);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrel-bench-raise"));
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const std::unique_ptr<Presser> keys = presser(args.value(1));
    if (!keys) {
        std::fprintf(stderr, "usage: wayland-latency press PRESS STAMPS N | raise PRESS N\n");
        return 2;
    }
    if (mode == QLatin1String("press") && args.size() == 4) {
        const QString file = args.value(2);
        const int rounds = args.value(3).toInt();
        for (int i = 0; i < rounds; ++i) {
            const qsizetype before = stamps(file).size();
            const double t0 = now();
            keys->press();
            if (!waitFor([&] { return stamps(file).size() > before; }, 5000)) {
                std::fprintf(stderr, "no launch after press %d\n", i + 1);
                return 1;
            }
            trace("press", i, t0, stamps(file).constLast());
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
        // A window started outside a launcher may map without the focus (focus stealing
        // prevention): one press first, so that each round starts from a focused window.
        if (!window.isActive()) {
            keys->press();
            waitFor([&] { return window.isActive(); }, 5000);
            sleepMs(200);
        }
        for (int i = 0; i < rounds; ++i) {
            window.showMinimized();
            if (!waitFor([&] { return !window.isActive(); }, 5000)) {
                std::fprintf(stderr, "the window kept the focus when minimized (round %d)\n", i + 1);
                return 1;
            }
            sleepMs(150); // the compositor tells Ostrel that the window is minimized
            const double t0 = now();
            keys->press();
            if (!waitFor([&] { return window.isActive(); }, 5000)) {
                std::fprintf(stderr, "no raise after press %d\n", i + 1);
                return 1;
            }
            const double t1 = now();
            trace("raise", i, t0, t1);
            std::printf("%.3f\n", t1 - t0);
            std::fflush(stdout);
            sleepMs(50);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: wayland-latency press PRESS STAMPS N | raise PRESS N\n");
    return 2;
}
