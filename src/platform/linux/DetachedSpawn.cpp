#include "platform/linux/DetachedSpawn.h"

#include <vector>

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kStackSize = 256 * 1024; // the child calls a few syscall wrappers, nothing deep
constexpr size_t kPidRoom = 20;           // digits of the largest pid_t, and more

/// Everything the child needs, made ready by the parent: the child only writes the pid's
/// digits and its errno.
struct ChildSetup
{
    const char *program = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *workingDirectory = nullptr;
    bool newSession = false;
    char *pidDigits = nullptr; ///< kPidRoom + 1 bytes inside one of envp's entries, or null
    int highestFd = 0;         ///< for kernels without close_range
    sigset_t emptyMask;
    int error = 0;             ///< written by the child when it does not reach the program
};

#if defined(__x86_64__) || defined(__aarch64__)
// The kernel's own struct sigaction on these architectures.
struct KernelSigaction
{
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

__attribute__((no_sanitize("address", "undefined"))) void resetSignal(int sig)
{
    KernelSigaction byDefault = {SIG_DFL, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, sig, &byDefault, nullptr, sizeof byDefault.mask);
}
#else
__attribute__((no_sanitize("address", "undefined"))) void resetSignal(int sig)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(sig, &byDefault, nullptr);
}
#endif

// Runs on its own stack in Ostrel's memory while the parent thread waits (CLONE_VFORK). No
// allocation, no locks, no sanitizer bookkeeping: another thread may hold any of them.
__attribute__((no_sanitize("address", "undefined"))) int runChild(void *data)
{
    ChildSetup *setup = static_cast<ChildSetup *>(data);
    // Every signal the default way; the mask stays full (as the parent set it) until just
    // before exec, so none of Ostrel's handlers runs here. Straight to the kernel: glibc's
    // wrapper refuses its two reserved signals, which an ignoring parent of Ostrel's would
    // otherwise pass on through exec, and a sanitizer's wrapper must not run here.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            resetSignal(sig);

    if ((setup->newSession ? ::setsid() : ::setpgid(0, 0)) < 0 || ::chdir(setup->workingDirectory) < 0) {
        setup->error = errno;
        ::_exit(127);
    }
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) < 0)
        for (int fd = 3; fd <= setup->highestFd; ++fd)
            ::close(fd);

    if (setup->pidDigits) {
        char digits[kPidRoom];
        size_t n = 0;
        for (unsigned long pid = static_cast<unsigned long>(::syscall(SYS_getpid)); n < kPidRoom && (n == 0 || pid > 0); pid /= 10)
            digits[n++] = static_cast<char>('0' + pid % 10);
        for (size_t i = 0; i < n; ++i)
            setup->pidDigits[i] = digits[n - 1 - i];
        setup->pidDigits[n] = '\0';
    }

    ::sigprocmask(SIG_SETMASK, &setup->emptyMask, nullptr);
    ::execve(setup->program, setup->argv, setup->envp);
    setup->error = errno;
    ::_exit(127);
}

} // namespace

DetachedSpawn::Result DetachedSpawn::start(const Request &request)
{
    std::vector<char *> argv;
    argv.reserve(request.arguments.size() + 1);
    for (const QByteArray &a : request.arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);

    // The pid's entry is written in place by the child: room for the digits after the '='.
    QByteArray pidEntry;
    if (!request.pidVariable.isEmpty())
        pidEntry = request.pidVariable + '=' + QByteArray(kPidRoom + 1, '\0');
    std::vector<char *> envp;
    envp.reserve(request.environment.size() + 2);
    for (const QByteArray &e : request.environment)
        envp.push_back(const_cast<char *>(e.constData()));
    if (!pidEntry.isEmpty())
        envp.push_back(pidEntry.data());
    envp.push_back(nullptr);

    ChildSetup setup;
    setup.program = request.program.constData();
    setup.argv = argv.data();
    setup.envp = envp.data();
    setup.workingDirectory = request.workingDirectory.constData();
    setup.newSession = request.newSession;
    setup.pidDigits = pidEntry.isEmpty() ? nullptr : pidEntry.data() + request.pidVariable.size() + 1;
    struct rlimit files = {};
    setup.highestFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < (1U << 20)
        ? int(files.rlim_cur) - 1 : (1 << 16);
    ::sigemptyset(&setup.emptyMask);

    void *stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED)
        return {-1, errno};
    // With every signal blocked until the child has set its own dispositions: a handler of
    // Ostrel's must not run on the child's stack in Ostrel's memory.
    sigset_t all, saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::clone(runChild, static_cast<char *>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::munmap(stack, kStackSize);

    if (pid < 0)
        return {-1, cloneError};
    if (setup.error != 0) {
        // It exited before exec: collect it here, nobody else knows of it.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {-1, setup.error};
    }
    return {pid, 0};
}
