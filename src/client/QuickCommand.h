#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A command for a running Ostrel in one of the plain forms that shortcuts bind (`open Work`,
/// `toggle-hidden 2`, `list --json`): sent without Qt, whose libraries take longer to load
/// than the whole exchange. Every other form goes to the full program.
struct QuickCommand {
    std::string method;
    std::optional<std::string> argument;
    bool printsResult = false;

    /// The command that `args` (the arguments after the program's name) asks for, or nothing
    /// when they are not a plain form.
    static std::optional<QuickCommand> parse(const std::vector<std::string> &args);
};

/// The user and system time in a /proc/PID/stat line, in clock ticks; nothing when the line
/// does not read as one.
std::optional<unsigned long long> statCpuTicks(std::string_view stat);

/// Whether `text` is well-formed UTF-8, as the bus demands of every string.
bool isUtf8(std::string_view text);

/// Sends `command` to the Ostrel that holds its name on the session bus and prints what the
/// full program prints. The exit status, or nothing when the command was not delivered (no
/// session bus, Ostrel not running): the full program then takes it, starting Ostrel if
/// need be.
std::optional<int> sendQuickCommand(const QuickCommand &command);
