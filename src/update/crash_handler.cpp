// The crash handler and the crash path.
//
// How it fits together:
//
//   InstallWith()                      start-up, before other threads exist
//   | DebuggerPresent()                traced: nothing at all is installed
//   | folder, main thread, start time, the line for standard error, the header, the build id
//   | libunwind opened (RTLD_LOCAL)    so that its _Unwind_* never stand in for the runtime's
//   | sigaltstack (64 KiB)             the main thread's stack guarantee
//   | sigaction(...)                   SIGSEGV SIGBUS SIGILL SIGFPE SIGABRT SIGTRAP
//   | std::set_terminate()
//
//   OnSignal() / OnTerminate()         any thread
//   | WriteDump()
//   | | handled.exchange(true)         the first crash only; others wait to be ended
//   | | the record, line by line       Append: the formatter of this file, fixed buffers
//   | | the stack                      libunwind from the signal's context, _dl_find_object
//   | | crash-...-<pid>.txt.part       open, write, rename to .txt
//   | | the line on standard error
//   | EndBySignal()                    the default action of the signal, so the parent sees it
//
// The crash path uses only calls that are safe in a signal handler: no allocation, no lock, no
// stdio. _dl_find_object is the loader's lock-free lookup made for unwinders (glibc 2.35), and
// libunwind's local unwinder runs with its cache switched off, so it takes no lock of its own.
// This file depends on nothing else of the program but the last-command buffer, so that the
// tests can build it into a crashing child without the sanitizers.

#include "update/crash_handler.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <fstream>
#include <link.h>
#include <system_error>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace qm {
// The last command run, kept by the command runner (app.h).
extern char lastCommandText[96];
}

namespace qm::crash {

namespace {

// [SECTION] State prepared at install

constexpr std::size_t kFolderSize = 4096;
constexpr std::size_t kMessageSize = 1024;
constexpr std::size_t kNameSize = 256;
constexpr std::size_t kAltStackSize = 65536;

char g_folder[kFolderSize];
char g_header[kHeaderSize];
char g_exeLine[128];
char g_record[kRecordSize];
char g_message[kMessageSize];
char g_programName[kNameSize];
pid_t g_mainThread = 0;
std::int64_t g_startMs = 0;
std::atomic<bool> g_handled { false };
std::atomic<pid_t> g_writer { 0 };
bool g_installed = false;
alignas(16) char g_altStack[kAltStackSize];

using InitLocal2 = int (*)(unw_cursor_t*, unw_context_t*, int);
using Step = int (*)(unw_cursor_t*);
using GetReg = int (*)(unw_cursor_t*, unw_regnum_t, unw_word_t*);
using SetCachingPolicy = int (*)(unw_addr_space_t, unw_caching_policy_t);
InitLocal2 g_initLocal2 = nullptr;
Step g_step = nullptr;
GetReg g_getReg = nullptr;

const int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };

// [SECTION] The formatter

struct Sink {
    char* out;
    std::size_t capacity; // bytes of `out`, the terminating zero included
    std::size_t position; // where the next byte goes (may pass the end: counting only)

    void Put(char c)
    {
        if (position + 1 < capacity)
            out[position] = c;
        ++position;
    }
};

void PutPadded(Sink& sink, const char* digits, std::size_t length, int width, bool zero)
{
    for (int i = (int)length; i < width; ++i)
        sink.Put(zero ? '0' : ' ');
    for (std::size_t i = 0; i < length; ++i)
        sink.Put(digits[i]);
}

void PutNumber(Sink& sink, unsigned long long value, bool negative, unsigned base, bool upper, int width, bool zero)
{
    char digits[24];
    std::size_t length = 0;
    const char* letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[length++] = letters[value % base];
        value /= base;
    } while (value);
    if (negative)
        digits[length++] = '-';
    char ordered[24];
    for (std::size_t i = 0; i < length; ++i)
        ordered[i] = digits[length - 1 - i];
    if (negative && zero) {
        // "-0042": the sign before the padding.
        sink.Put('-');
        PutPadded(sink, ordered + 1, length - 1, width - 1, true);
        return;
    }
    PutPadded(sink, ordered, length, width, zero);
}

std::size_t FormatTo(char* out, std::size_t capacity, std::size_t position, const char* format, va_list args)
{
    if (capacity == 0 || position >= capacity)
        return position;
    Sink sink { out, capacity, position };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool zero = false;
        if (*p == '0') {
            zero = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = precision * 10 + (*p++ - '0');
        }
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        switch (*p) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "";
            std::size_t length = 0;
            while (text[length] && (precision < 0 || (int)length < precision))
                ++length;
            PutPadded(sink, text, length, width, false);
            break;
        }
        case 'c':
            sink.Put((char)va_arg(args, int));
            break;
        case 'd': {
            long long value = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
            unsigned long long magnitude = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
            PutNumber(sink, magnitude, value < 0, 10, false, width, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long value = longs >= 2 ? va_arg(args, unsigned long long)
                : longs == 1                      ? va_arg(args, unsigned long)
                                                  : va_arg(args, unsigned int);
            PutNumber(sink, value, false, *p == 'u' ? 10 : 16, *p == 'X', width, zero);
            break;
        }
        case '%':
            sink.Put('%');
            break;
        case '\0':
            --p; // a lone "%" at the end
            break;
        default:
            sink.Put('%');
            sink.Put(*p);
            break;
        }
    }
    // Always terminated; the position never passes the last byte before the zero.
    const std::size_t end = sink.position < capacity - 1 ? sink.position : capacity - 1;
    out[end] = '\0';
    return end;
}

// [SECTION] Small signal-safe helpers

std::size_t Length(const char* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

void CopyCut(char* out, std::size_t capacity, std::string_view text)
{
    std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

void WriteAllTo(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= (std::size_t)written;
    }
}

pid_t ThreadId()
{
    return (pid_t)::syscall(SYS_gettid);
}

std::int64_t MonotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (std::int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct UtcTime {
    unsigned year, month, day, hour, minute, second;
};

// The civil date of a count of days since 1970-01-01 (H. Hinnant's days_from_civil, reversed).
UtcTime UtcNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = (unsigned)(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = (long long)yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { (unsigned)year, month, day, (unsigned)(rest / 3600), (unsigned)(rest / 60 % 60), (unsigned)(rest % 60) };
}

// The part of a path after its last "/".
const char* BaseName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/')
            name = p + 1;
    }
    return name;
}

// [SECTION] The record

// "reading", "writing" or "executing" from the page fault's error bits.
const char* AccessOperation(const void* context)
{
#if defined(__x86_64__)
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        const unsigned long long error = (unsigned long long)uc->uc_mcontext.gregs[REG_ERR];
        if (error & 0x10)
            return "executing";
        if (error & 0x2)
            return "writing";
    }
#endif
    return "reading";
}

unsigned long long StackPointer(const void* context)
{
#if defined(__x86_64__)
    if (context)
        return (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
    if (context)
        return (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.sp;
#endif
    return 0;
}

unsigned long long InstructionPointer(const void* context)
{
#if defined(__x86_64__)
    if (context)
        return (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    if (context)
        return (unsigned long long)static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#endif
    return 0;
}

// A fault just below the stack pointer (or at it) is a touch of the stack's guard: calls and
// pushes that ran out of stack.
bool IsStackGuardFault(const siginfo_t* info, const void* context)
{
    const unsigned long long sp = StackPointer(context);
    if (!info || info->si_code <= 0 || sp == 0)
        return false;
    const unsigned long long address = (unsigned long long)info->si_addr;
    return address + kAltStackSize >= sp && address <= sp + 4096;
}

std::size_t AppendFrame(std::size_t position, unsigned long long address)
{
    dl_find_object found {};
    if (_dl_find_object(reinterpret_cast<void*>(address), &found) == 0 && found.dlfo_link_map) {
        const link_map* map = found.dlfo_link_map;
        const char* name = map->l_name && map->l_name[0] ? BaseName(map->l_name) : g_programName;
        if (name[0])
            return Append(position, "  %.260s+0x%llx\n", name, address - (unsigned long long)map->l_addr);
    }
    return Append(position, "  0x%llx\n", address);
}

std::size_t AppendStack(std::size_t position, const void* context, bool signalFrame)
{
    if (!context)
        return position;
    if (!g_initLocal2) {
        // Without the unwinder: the instruction that crashed, at least.
        if (const unsigned long long ip = InstructionPointer(context))
            position = AppendFrame(position, ip);
        return position;
    }
    // The unwinder works on a copy of the context.
    static ucontext_t copy;
    std::memcpy(&copy, context, sizeof copy);
    static unw_cursor_t cursor;
    if (g_initLocal2(&cursor, reinterpret_cast<unw_context_t*>(&copy), signalFrame ? UNW_INIT_SIGNAL_FRAME : 0) < 0)
        return position;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        unw_word_t ip = 0;
        if (g_getReg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0)
            break;
        position = AppendFrame(position, (unsigned long long)ip);
        if (g_step(&cursor) <= 0)
            break;
    }
    return position;
}

void WriteRecordFile(std::size_t length, const UtcTime& time)
{
    char base[kFolderSize + 64];
    const std::size_t baseLength = AppendTo(base, sizeof base, 0, "%s/crash-%04u%02u%02u-%02u%02u%02u-%d", g_folder,
        time.year, time.month, time.day, time.hour, time.minute, time.second, (int)::getpid());
    char part[sizeof base + 16];
    char final[sizeof base + 16];
    AppendTo(part, sizeof part, 0, "%s.txt.part", base);
    AppendTo(final, sizeof final, 0, "%s.txt", base);
    if (baseLength + 1 >= sizeof base)
        return;
    ::mkdir(g_folder, 0700);
    const int fd = ::open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    WriteAllTo(fd, g_record, length);
    ::fsync(fd);
    ::close(fd);
    // Named only once whole: the next start never reads half a record.
    ::rename(part, final);
}

void EndBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), ThreadId(), signal);
    ::_exit(128 + signal);
}

// [SECTION] Handlers

std::uint32_t SignalCode(int signal, const siginfo_t* info, const void* context)
{
    const int how = info ? info->si_code : 0;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        return IsStackGuardFault(info, context) ? kCodeStackOverflow : kCodeAccessViolation;
    case SIGILL:
        return how == ILL_PRVOPC || how == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (how) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGTRAP:
        return 0x80000003;
    case SIGABRT:
        return kCodeAbort;
    default:
        return 0;
    }
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    const std::uint32_t code = SignalCode(signal, info, context);
    const char* kind = signal == SIGABRT ? "abort" : ExceptionName(code);
    WriteDump(code, kind[0] ? kind : "exception", info, context);
    EndBySignal(signal);
}

void OnTerminate()
{
    static ucontext_t context;
    ::getcontext(&context);
    WriteDump(kCodeTerminate, "uncaught C++ exception (std::terminate)", nullptr, &context);
    EndBySignal(SIGABRT);
}

void OpenUnwinder()
{
    void* library = ::dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
#if defined(__x86_64__)
#define QM_UNW_NAME(name) "_ULx86_64_" name
#elif defined(__aarch64__)
#define QM_UNW_NAME(name) "_ULaarch64_" name
#endif
#ifdef QM_UNW_NAME
    auto init = reinterpret_cast<InitLocal2>(::dlsym(library, QM_UNW_NAME("init_local2")));
    auto step = reinterpret_cast<Step>(::dlsym(library, QM_UNW_NAME("step")));
    auto getReg = reinterpret_cast<GetReg>(::dlsym(library, QM_UNW_NAME("get_reg")));
    auto caching = reinterpret_cast<SetCachingPolicy>(::dlsym(library, QM_UNW_NAME("set_caching_policy")));
    auto space = reinterpret_cast<unw_addr_space_t*>(::dlsym(library, QM_UNW_NAME("local_addr_space")));
#undef QM_UNW_NAME
    if (!init || !step || !getReg)
        return;
    // The global cache takes a lock; a crash must never wait on one.
    if (caching && space)
        caching(*space, UNW_CACHE_NONE);
    g_initLocal2 = init;
    g_step = step;
    g_getReg = getReg;
#endif
}

int FindBuildId(dl_phdr_info* info, size_t, void* data)
{
    auto* out = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        std::size_t left = header.p_memsz;
        while (left >= sizeof(ElfW(Nhdr))) {
            const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const std::size_t nameSize = (entry->n_namesz + 3) & ~std::size_t(3);
            const std::size_t descSize = (entry->n_descsz + 3) & ~std::size_t(3);
            const std::size_t total = sizeof(ElfW(Nhdr)) + nameSize + descSize;
            if (total > left)
                break;
            const char* name = note + sizeof(ElfW(Nhdr));
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(name + nameSize);
                static const char hex[] = "0123456789abcdef";
                for (std::size_t b = 0; b < entry->n_descsz; ++b) {
                    out->push_back(hex[bytes[b] >> 4]);
                    out->push_back(hex[bytes[b] & 15]);
                }
                return 1;
            }
            note += total;
            left -= total;
        }
    }
    return 1; // the first object listed is the program itself: no further
}

} // namespace

// [SECTION] Interface

std::size_t AppendTo(char* buffer, std::size_t capacity, std::size_t position, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t end = FormatTo(buffer, capacity, position, format, args);
    va_end(args);
    return end;
}

std::size_t Append(std::size_t position, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t end = FormatTo(g_record, kRecordSize, position, format, args);
    va_end(args);
    return end;
}

const char* RecordBuffer()
{
    return g_record;
}

std::string_view Header()
{
    return g_header;
}

const char* ExceptionName(std::uint32_t code)
{
    switch (code) {
    case 0x80000003:
        return "breakpoint";
    case 0xC0000005:
        return "access violation";
    case 0xC0000006:
        return "in-page error";
    case 0xC000001D:
        return "illegal instruction";
    case 0xC000008C:
        return "array bounds exceeded";
    case 0xC000008E:
        return "floating-point divide by zero";
    case 0xC0000094:
        return "integer divide by zero";
    case 0xC0000095:
        return "integer overflow";
    case 0xC0000096:
        return "privileged instruction";
    case 0xC00000FD:
        return "stack overflow";
    case 0xC0000374:
        return "heap corruption";
    case 0xC0000409:
        return "stack buffer overrun (fast fail)";
    case 0xE06D7363:
        return "uncaught C++ exception";
    default:
        return "";
    }
}

bool Handling()
{
    return g_handled.load();
}

bool DebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

std::string ProgramBuildId()
{
    std::string id;
    dl_iterate_phdr(FindBuildId, &id);
    return id;
}

void WriteDump(std::uint32_t code, const char* kind, const siginfo_t* info, const void* context)
{
    // 1. The first crash only. A later one on another thread waits for the first to end the
    // process; one on the writing thread itself (a fault inside this function) returns, and
    // its caller ends the process at once.
    if (g_handled.exchange(true)) {
        if (g_writer.load() == ThreadId())
            return;
        sigset_t none;
        sigemptyset(&none);
        for (;;)
            ::sigsuspend(&none);
    }
    g_writer.store(ThreadId());

    // 2. The time of the crash, for the record and its file's name.
    const UtcTime time = UtcNow();

    // 3. The record.
    std::size_t at = Append(0, "%s", g_header);
    at = Append(at, "time: %04u-%02u-%02u %02u:%02u:%02u\n", time.year, time.month, time.day, time.hour, time.minute,
        time.second);
    if (code == kCodeAccessViolation && info && info->si_code > 0)
        at = Append(at, "kind: access violation %s 0x%016llx\n", AccessOperation(context),
            (unsigned long long)info->si_addr);
    else
        at = Append(at, "kind: %s\n", kind);
    at = Append(at, "code: 0x%08X\n", code);
    at = Append(at, "thread: %s\n", ThreadId() == g_mainThread ? "main" : "worker");
    const std::int64_t uptimeMs = MonotonicMs() - g_startMs;
    at = Append(at, "uptime: %llu\n", (unsigned long long)(uptimeMs > 0 ? uptimeMs / 1000 : 0));
    at = Append(at, "last command: %.95s\n", lastCommandText);
    at = Append(at, "%s", g_exeLine);
    at = Append(at, "stack:\n");
    at = AppendStack(at, context, info != nullptr);

    // 4. The file, then the person is told on standard error; the next start's window says more.
    WriteRecordFile(at, time);
    WriteAllTo(STDERR_FILENO, g_message, Length(g_message));
}

[[noreturn]] __attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void CrashForTest()
{
    int* volatile nowhere = nullptr;
    *nowhere = 1;
    __builtin_unreachable();
}

bool InstallWith(const Setup& setup, std::string_view osText)
{
    if (g_installed || DebuggerPresent())
        return false;

    // 1. The folder, made with its parents (errors ignored), and its path.
    std::error_code ignored;
    std::filesystem::create_directories(setup.folder, ignored);
    CopyCut(g_folder, sizeof g_folder, setup.folder.string());

    // 2. The main thread, the start time, and the line for standard error.
    g_mainThread = ThreadId();
    g_startMs = MonotonicMs();
    CopyCut(g_message, sizeof g_message,
        setup.displayName
            + " has stopped working, sorry. Your reports were saved as you went; anything typed in the last few "
              "seconds may need typing again. A crash report was saved on this computer. Next time, you'll be asked "
              "whether to send it.\n");
    {
        char self[kFolderSize] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        CopyCut(g_programName, sizeof g_programName, length > 0 ? BaseName(self) : "");
    }

    // 3. The header, cut to its buffer. A value never breaks a line of the record. The "exe"
    // line is kept apart and written after "last command", so that the record has the lines in
    // the order the report window writes them back: the window shows it word for word.
    auto oneLine = [](std::string text) {
        for (char& c : text) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        return text;
    };
    const std::string header = "product: " + oneLine(setup.product) + "\nversion: " + oneLine(setup.release)
        + "\nbuild: " + oneLine(setup.build) + "\nos: " + oneLine(std::string(osText)) + "\n";
    CopyCut(g_header, sizeof g_header, header);
    CopyCut(g_exeLine, sizeof g_exeLine, "exe: " + ProgramBuildId() + "\n");

    // 4. The unwinder, looked up now so that nothing is loaded at the crash.
    OpenUnwinder();

    // 5. The main thread's stack guarantee: the handler runs on a stack of its own, so that a
    // stack overflow still gets its record.
    stack_t alternate {};
    alternate.ss_sp = g_altStack;
    alternate.ss_size = sizeof g_altStack;
    ::sigaltstack(&alternate, nullptr);

    // 6. The handlers.
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
    g_installed = true;
    return true;
}

}
