/*
 * Tries the command as a short exchange with a running instance first and loads the full program
 * only when that yields no status. Both routes get the same unchanged arguments, so whatever the
 * quick one declines is read again from the start.
 */
#include "client/QuickCommand.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating zero, so the length it returned sets the end of the string.
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

// The program proper lives in a module loaded only when it is needed: a command for a
// running Ostrel then costs no more than the exchange with it.
int runProgram(int argc, char *argv[])
{
    const std::string folder = programFolder();
    const std::string candidates[] = {folder + "/" OSTREL_MODULE_FROM_BINDIR, folder + "/" OSTREL_MODULE_NAME};
    std::string errors;
    for (const std::string &path : candidates) {
        // A candidate that does not exist is passed over in silence; one that exists but cannot be
        // used adds its reason to the final message.
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            errors += std::string("\n  ") + ::dlerror();
            continue;
        }
        using Main = int (*)(int, char *[]);
        // The module stays loaded, since its code runs until this call returns.
        if (auto run = reinterpret_cast<Main>(::dlsym(module, "ostrel_main")))
            return run(argc, argv);
        errors += "\n  " + path + ": no ostrel_main";
    }
    std::fprintf(stderr, "ostrel: cannot load the program (%s next to %s)%s\n", OSTREL_MODULE_NAME, folder.c_str(),
                 errors.c_str());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::optional<QuickCommand> command = QuickCommand::parse(args))
        if (const std::optional<int> status = sendQuickCommand(*command))
            return *status;
    return runProgram(argc, argv);
}
