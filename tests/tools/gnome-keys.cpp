// gnome-keys: presses key chords in a GNOME Shell session through mutter's RemoteDesktop API,
// as a real keyboard would, for the integration tests.
//   gnome-keys super+ctrl+1 [alt+super+2 …] [move:DX,DY …] [click] [drag:DX,DY] [escape]
// move:DX,DY moves the pointer by DX,DY logical pixels; click presses and releases the left
// button where the pointer is; drag:DX,DY moves the window under the pointer by DX,DY as a user
// does, Super held and the left button down.
// One connection holds the remote-desktop session: mutter ends it when its caller leaves.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList chords = app.arguments().mid(1);
    // Evdev codes of the left modifiers and the main row's digits.
    const QHash<QString, uint> keys{{QStringLiteral("super"), 125}, {QStringLiteral("alt"), 56},
                                    {QStringLiteral("ctrl"), 29},   {QStringLiteral("shift"), 42},
                                    {QStringLiteral("1"), 2},       {QStringLiteral("2"), 3},
                                    {QStringLiteral("3"), 4},       {QStringLiteral("4"), 5},
                                    {QStringLiteral("5"), 6},       {QStringLiteral("6"), 7},
                                    {QStringLiteral("7"), 8},       {QStringLiteral("8"), 9},
                                    {QStringLiteral("9"), 10},      {QStringLiteral("0"), 11},
                                    // For moving a window by keyboard (Alt+F7, arrows, Return).
                                    {QStringLiteral("f7"), 65},     {QStringLiteral("return"), 28},
                                    {QStringLiteral("left"), 105},  {QStringLiteral("right"), 106},
                                    {QStringLiteral("up"), 103},    {QStringLiteral("down"), 108},
                                    {QStringLiteral("escape"), 1}};
    QDBusInterface rd(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                      QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
    const QDBusReply<QDBusObjectPath> session = rd.call(QStringLiteral("CreateSession"));
    if (!session.isValid()) {
        std::fprintf(stderr, "gnome-keys: CreateSession: %s\n", qPrintable(session.error().message()));
        return 1;
    }
    QDBusInterface s(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session.value().path(),
                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
    if (const QDBusMessage started = s.call(QStringLiteral("Start")); started.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "gnome-keys: Start: %s\n", qPrintable(started.errorMessage()));
        return 1;
    }
    for (const QString &chord : chords) {
        if (chord == QLatin1String("click")) {
            const int left = 0x110; // BTN_LEFT
            for (const bool down : {true, false}) {
                const QDBusMessage r = s.call(QStringLiteral("NotifyPointerButton"), left, down);
                if (r.type() == QDBusMessage::ErrorMessage) {
                    std::fprintf(stderr, "gnome-keys: NotifyPointerButton: %s\n", qPrintable(r.errorMessage()));
                    return 1;
                }
                QThread::msleep(30);
            }
            QThread::msleep(50);
            continue;
        }
        if (chord.startsWith(QLatin1String("drag:"))) {
            const QStringList d = chord.mid(5).split(QLatin1Char(','));
            if (d.size() != 2) {
                std::fprintf(stderr, "gnome-keys: drag:DX,DY, not %s\n", qPrintable(chord));
                return 2;
            }
            const uint super = keys.value(QStringLiteral("super"));
            const int left = 0x110; // BTN_LEFT
            s.call(QStringLiteral("NotifyKeyboardKeycode"), super, true);
            QThread::msleep(50);
            s.call(QStringLiteral("NotifyPointerButton"), left, true);
            QThread::msleep(50);
            // In steps, as a hand moves: the shell follows motion, not jumps.
            const int steps = 10;
            for (int i = 0; i < steps; ++i) {
                s.call(QStringLiteral("NotifyPointerMotionRelative"), d[0].toDouble() / steps, d[1].toDouble() / steps);
                QThread::msleep(30);
            }
            s.call(QStringLiteral("NotifyPointerButton"), left, false);
            QThread::msleep(50);
            s.call(QStringLiteral("NotifyKeyboardKeycode"), super, false);
            QThread::msleep(50);
            continue;
        }
        if (chord.startsWith(QLatin1String("move:"))) {
            const QStringList d = chord.mid(5).split(QLatin1Char(','));
            if (d.size() != 2) {
                std::fprintf(stderr, "gnome-keys: move:DX,DY, not %s\n", qPrintable(chord));
                return 2;
            }
            s.call(QStringLiteral("NotifyPointerMotionRelative"), d[0].toDouble(), d[1].toDouble());
            QThread::msleep(50);
            continue;
        }
        QList<uint> codes;
        for (const QString &name : chord.toLower().split(QLatin1Char('+'))) {
            if (!keys.contains(name)) {
                std::fprintf(stderr, "gnome-keys: unknown key %s\n", qPrintable(name));
                return 2;
            }
            codes << keys.value(name);
        }
        for (uint code : codes)
            s.call(QStringLiteral("NotifyKeyboardKeycode"), code, true);
        for (auto it = codes.crbegin(); it != codes.crend(); ++it)
            s.call(QStringLiteral("NotifyKeyboardKeycode"), *it, false);
        QThread::msleep(50);
    }
    s.call(QStringLiteral("Stop"));
    return 0;
}
