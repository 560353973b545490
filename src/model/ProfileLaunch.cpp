#include "model/ProfileLaunch.h"

QStringList splitUrlText(const QString &text)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char(',')) {
            if (!current.isEmpty())
                pieces.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QList<QUrl> ProfileLaunch::urls() const
{
    QList<QUrl> out;
    for (const QString &entry : urlList) {
        for (QString piece : splitUrlText(entry)) {
            if (!piece.contains(QLatin1String("://")))
                piece.prepend(QLatin1String("https://"));
            // Only a well-formed absolute URL may reach a program's argument list; a piece
            // that could be taken for an option never does.
            const QUrl url(piece, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative() || url.scheme().isEmpty())
                continue;
            if (url.toString(QUrl::FullyEncoded).startsWith(QLatin1Char('-')))
                continue;
            out.append(url);
        }
    }
    return out;
}
