// The groups-file reader takes whatever is on disk. Besides not crashing, whatever it
// accepts must survive a save and a second read unchanged, or a restart would lose data.
#include "model/GroupsFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto groups = GroupsFile::decode(bytes, &error);
    if (!groups) {
        if (error.isEmpty())
            std::abort(); // every refusal names its reason
        return 0;
    }
    const QByteArray saved = GroupsFile::encode(*groups);
    const auto again = GroupsFile::decode(saved, &error);
    if (!again) {
        std::fprintf(stderr, "a saved file does not read back: %s\n", qPrintable(error));
        std::abort();
    }
    if (*again != *groups) {
        std::fprintf(stderr, "a saved file reads back different\n");
        std::abort();
    }
    if (GroupsFile::encode(*again) != saved)
        std::abort();
    return 0;
}
