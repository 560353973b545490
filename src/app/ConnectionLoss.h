#pragma once

#include <functional>

/// Qt ends the program with exit() when the connection to the display breaks (the X server
/// or the compositor gone), without aboutToQuit and with nothing else to hook; its warning
/// just before is the last moment at which everything still stands.
namespace ConnectionLoss {

/// Runs `lastWords` once, on the main thread, when Qt says the display connection broke.
void install(std::function<void()> lastWords);

} // namespace ConnectionLoss
