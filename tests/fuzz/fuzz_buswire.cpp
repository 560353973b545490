// What the session bus sends a command is read by Ostrel's own wire code: any bytes must be
// measured and parsed without reading outside them, and a measured message must parse or be
// refused whole. Bus addresses come from the environment and go through the same care.
#include "client/BusWire.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<size_t> measured = BusWire::messageSize(bytes);
    if (measured && *measured > 0) {
        if (*measured > bytes.size())
            std::abort();
        if (const auto m = BusWire::parse(bytes.substr(0, *measured))) {
            if (m->firstString && m->firstString->size() > *measured)
                std::abort();
        }
    }
    for (const std::string &socket : BusWire::unixSockets(bytes))
        if (socket.empty())
            std::abort();
    return 0;
}
