// Firefox's "profiles.ini" is read from the user's browser folder.
#include "control/BrowserProfiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto sections = BrowserProfiles::parseFirefoxProfilesIni(bytes))
        for (const auto &s : *sections)
            if (s.name.isEmpty()) // sections without a name are never profiles
                std::abort();
    return 0;
}
