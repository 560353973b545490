/*
 * Turns the JSON answer of List or NewGroup into indented plain text: a heading for each group,
 * then its shortcuts, then the apps that failed to start. Missing fields read as 0, false or empty
 * text.
 */
#include "app/CommandOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

QString CommandOutput::listText(const QString &json)
{
    QString out;
    QTextStream s(&out);
    // Text that does not parse gives an empty array here, so it prints the same as having no
    // groups.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // NewGroup answers with one group, List with all of them.
    const QJsonArray groups = document.isObject() ? QJsonArray{document.object()} : document.array();
    if (groups.isEmpty())
        s << "No groups yet. Open the editor (ostrel show-editor) to make one.\n";
    for (const QJsonValue &v : groups) {
        const QJsonObject g = v.toObject();
        // Group 2 named Work with one of three apps up gives "2  Work  (1 of 3 apps running)".
        s << g[QLatin1String("number")].toInt() << "  " << g[QLatin1String("name")].toString() << "  ("
          << g[QLatin1String("running")].toInt() << " of " << g[QLatin1String("apps")].toArray().size()
          << " apps running)\n";
        const QJsonObject shortcuts = g[QLatin1String("shortcuts")].toObject();
        for (const char *role : {"open", "hide", "quit"}) {
            const QJsonObject k = shortcuts[QLatin1String(role)].toObject();
            // The server leaves out roles without a hotkey.
            if (k.isEmpty())
                continue;
            // The fixed spelling, the same in every language and on every desktop.
            s << "     " << QString::fromLatin1(role).leftJustified(5) << k[QLatin1String("accelerator")].toString().leftJustified(24);
            // A waiting shortcut also has registered false, so waiting must be tested before
            // falling through to failed.
            if (k[QLatin1String("registered")].toBool())
                s << "registered\n";
            else if (k[QLatin1String("waiting")].toBool())
                s << k[QLatin1String("reason")].toString() << "\n";
            else
                s << "failed: " << k[QLatin1String("reason")].toString() << "\n";
            // The server adds a binding only to failed shortcuts.
            if (const QString line = k[QLatin1String("binding")].toString(); !line.isEmpty())
                s << "           " << line << "\n";
        }
        for (const QJsonValue &app : g[QLatin1String("apps")].toArray())
            if (const QString why = app[QLatin1String("failed")].toString(); !why.isEmpty())
                s << "     could not start " << app[QLatin1String("name")].toString() << ": " << why << "\n";
    }
    return out;
}
