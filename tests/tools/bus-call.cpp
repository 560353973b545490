// bus-call METHOD SIZE [COUNT]: calls METHOD of Ostrel's interface on the session bus COUNT
// times (1) with a string argument of SIZE characters, and prints each reply's error name
// ("ok" for a plain reply). Exit status 0 when every call got a reply, error or not.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bus-call METHOD SIZE [COUNT]\n";
        return 2;
    }
    const int count = args.size() > 3 ? args.at(3).toInt() : 1;
    const QString argument(args.at(2).toLongLong(), QLatin1Char('x'));
    QTextStream out(stdout);
    for (int i = 0; i < count; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.tavrin.Ostrel"), QStringLiteral("/org/tavrin/Ostrel"),
                                                           QStringLiteral("org.tavrin.Ostrel1"), args.at(1));
        call << argument;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 60000);
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            return 1;
        out << (reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() + QLatin1String(": ") + reply.errorMessage().left(200)
                                                           : QStringLiteral("ok"))
            << "\n";
        out.flush();
    }
    return 0;
}
