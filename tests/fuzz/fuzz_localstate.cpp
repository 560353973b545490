// Chromium's "Local State" is read from the user's browser folder.
#include "control/BrowserProfiles.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<BrowserProfile> profiles = BrowserProfiles::parseChromiumLocalState(bytes);
    // A profile is known by its folder: two with one folder would open the same profile.
    QSet<QString> dirs;
    for (const BrowserProfile &p : profiles)
        dirs.insert(p.dir);
    if (dirs.size() != profiles.size())
        std::abort();
    return 0;
}
