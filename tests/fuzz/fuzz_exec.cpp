// Exec lines come from any desktop entry on the machine. Whatever the parser accepts must
// give a program word and argument vectors without crashing.
#include "platform/ExecCommand.h"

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
    const auto argv = command->withArguments({QStringLiteral("-P"), QStringLiteral("work")}, context);
    if (argv.isEmpty())
        std::abort();
    const QList<QUrl> urls{QUrl(QStringLiteral("https://example.org/a b")), QUrl(QStringLiteral("file:///tmp/x y")),
                           QUrl(QStringLiteral("relative"))};
    for (const auto &vector : command->withUrls(urls, context))
        if (vector.isEmpty())
            std::abort();
    return 0;
}
