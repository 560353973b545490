// Exec lines come from any desktop entry on the machine. Whatever the parser accepts must
// give a program word and argument vectors without crashing, and no word of them may hold a
// NUL, which would cut it short when it becomes a C string.
#include "platform/linux/ExecCommand.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto command = ExecCommand::parse(line, &error);
    if (!command) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (command->words().isEmpty())
        std::abort();
    const ExecCommand::Context context{QStringLiteral("icon"), QStringLiteral("Name"), QStringLiteral("/a/b.desktop")};
    const auto whole = [](const QStringList &vector) {
        return !vector.isEmpty()
            && std::none_of(vector.cbegin(), vector.cend(), [](const QString &word) { return word.contains(QChar(0)); });
    };
    const QString nul(QChar(0));
    if (!whole(command->withArguments({QStringLiteral("-P"), QStringLiteral("work"), QStringLiteral("a") + nul}, context)))
        std::abort();
    const QList<QUrl> urls{QUrl(QStringLiteral("https://example.org/a b")), QUrl(QStringLiteral("file:///tmp/x y")),
                           QUrl(QStringLiteral("relative")), QUrl::fromLocalFile(QStringLiteral("/tmp/a") + nul)};
    for (const auto &vector : command->withUrls(urls, context))
        if (!whole(vector))
            std::abort();
    const ExecCommand::Context odd{nul, QStringLiteral("Name") + nul, QStringLiteral("/a/b") + nul};
    if (!whole(command->withArguments({}, odd)))
        std::abort();
    return 0;
}
