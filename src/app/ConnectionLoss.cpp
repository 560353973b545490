#include "app/ConnectionLoss.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool isLossWarning(const QString &message)
{
    // Qt's xcb plugin: "The X11 connection broke (error %d). Did the X11 server die?", and
    // "The X11 connection broke: …"; its Wayland plugin: "The Wayland connection broke. …",
    // and, as an errno warning, "The Wayland connection experienced a fatal error (…)".
    return message.startsWith(QLatin1String("The X11 connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

QtMessageHandler gNext = nullptr;
std::function<void()> gLastWords;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (gNext)
        gNext(type, context, message);
    if ((type != QtWarningMsg && type != QtCriticalMsg) || !gLastWords || !isLossWarning(message))
        return;
    // Only the main thread may touch the groups; Qt's xcb plugin notices the loss there.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const std::function<void()> lastWords = std::exchange(gLastWords, nullptr);
    lastWords();
}

} // namespace

void ConnectionLoss::install(std::function<void()> lastWords)
{
    gLastWords = std::move(lastWords);
    if (!gNext)
        gNext = qInstallMessageHandler(handler);
}
