// A program that crashes on purpose, for the crash handler's tests: it installs the handler
// over the folder it is given and then crashes in the way its second argument names. Built with
// the handler's own source and without the sanitizers, whose allocator and signal handlers
// would stand between the handler and what it is tested for. A test program, not a test.
//
//   crash_child <folder> access        a write through a null pointer (CrashForTest)
//   crash_child <folder> worker-throw  an exception no one catches, on a worker thread
//   crash_child <folder> two-threads   two threads crashing at the same moment
//   crash_child <folder> recursion     a stack overflow
//   crash_child <folder> heap          a heap corrupted on purpose, then the null write
//   crash_child <folder> abort         abort()
//   crash_child <folder> trace <mode>  <mode> in a child traced by this process, which passes
//                                      every signal on; ends as the child ended (100 + signal)
//
// Once the crash has begun, any call of malloc, calloc, realloc or free ends the process with
// exit status 97: the crash path must never reach the allocator.

#include "update/crash_handler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
char lastCommandText[96] = {};
}

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

constexpr int kAllocatorReached = 97;

void* malloc(size_t size)
{
    if (qm::crash::Handling())
        _exit(kAllocatorReached);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (qm::crash::Handling())
        _exit(kAllocatorReached);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    if (qm::crash::Handling())
        _exit(kAllocatorReached);
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    if (qm::crash::Handling())
        _exit(kAllocatorReached);
    __libc_free(pointer);
}
}

namespace {

volatile int g_keepGoing = 1;

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char pad[512];
    pad[0] = (char)depth;
    if (!g_keepGoing)
        return pad[0];
    return Recurse(depth + 1) + pad[0];
}

int Trace(char* self, char* folder, char* mode)
{
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = { self, folder, mode, nullptr };
        execv(self, argv);
        _exit(126);
    }
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, 0) < 0)
            return 125;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 100 + WTERMSIG(status);
        if (WIFSTOPPED(status)) {
            // The stop after exec is the tracer's own; every other signal goes on to the child.
            const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            ptrace(PTRACE_CONT, child, nullptr, (void*)(long)signal);
        }
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[2];
    if (mode == "trace" && argc >= 4)
        return Trace(argv[0], argv[1], argv[3]);

    std::strcpy(qm::lastCommandText, "test.crash");
    if (!qm::crash::InstallWith({ argv[1], "Slatewise", "Slatewise", "0.1.0", "GCC test build x64" }, "Test system 1.0"))
        qm::crash::CrashForTest(); // under a debugger: crash without a handler

    if (mode == "access")
        qm::crash::CrashForTest();
    if (mode == "worker-throw") {
        std::thread worker([] { throw std::runtime_error("no one catches this"); });
        worker.join();
    }
    if (mode == "two-threads") {
        std::atomic<int> ready { 0 };
        auto crash = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            qm::crash::CrashForTest();
        };
        std::thread first(crash), second(crash);
        first.join();
        second.join();
    }
    if (mode == "recursion")
        return Recurse(0);
    if (mode == "heap") {
        // The block's own header and its neighbour's are overwritten.
        char* volatile block = static_cast<char*>(std::malloc(48));
        std::memset(block - 16, 0xA5, 160);
        qm::crash::CrashForTest();
    }
    if (mode == "abort")
        std::abort();
    return 3;
}
