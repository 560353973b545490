#include "style/IdleMemory.h"

#include "control/BrowserProfiles.h"
#include "style/Symbols.h"

#include <QFont>
#include <QLoggingCategory>
#include <QPixmapCache>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcIdleMemory, "ostrel.memory", QtWarningMsg)

void IdleMemory::release()
{
    // Icons scaled for the views, the tinted symbols, the browsers' profile lists.
    QPixmapCache::clear();
    Symbols::clearCache();
    BrowserProfiles::clearCache();
    // Qt keeps every font engine it loaded, each with its FreeType face, its mapped font file
    // and its glyphs, until the cache passes 4 MB, which a tray program never reaches: about
    // 1.7 MB after the editor. Dropping the thread's font cache (what Qt does when a thread
    // ends) lets them go; fonts still in use take their engines again when next drawn.
    QFont::cleanup();
#if defined(__GLIBC__)
    // glibc keeps freed heap in its arenas for the next allocation; a tray program idles for
    // hours, so the pages go back to the system now.
    const bool trimmed = malloc_trim(0) != 0;
    // The heap still in use after a window is gone: a benchmark follows it for growth.
    qCDebug(lcIdleMemory).nospace() << "caches emptied; heap trimmed: " << trimmed << "; heap in use: "
                                    << mallinfo2().uordblks / 1024 << " kB";
#else
    qCDebug(lcIdleMemory) << "caches emptied";
#endif
}
