/*
 * Writes a crash report from inside a signal handler, then lets the signal end the process.
 * install_crash_handler does the preparation while the process is still healthy: it creates the
 * folder, copies the settings into fixed buffers, stores the UTC offset, warms up backtrace() and
 * sets an alternate stack. Only then does it register crash_signal, which reads those globals and
 * builds its text in stack buffers with the append helpers.
 */
#include "platform/system/crash_handler.h"

#include "platform/system/folders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything the handler needs is prepared here, since a signal handler may
// only call async-signal-safe functions.
char g_folder[1024];
char g_label[128];
char g_program[128];
long g_utc_offset = 0;  // seconds to add to UTC for local time

// Copies text at `pos` and returns the new end, so calls can be chained. Text that does not fit is
// cut, and the buffer stays terminated; `pos` must be below `cap` on entry.
size_t append(char* out, size_t pos, size_t cap, const char* text)
{
    while (*text && pos + 1 < cap) out[pos++] = *text++;
    out[pos] = '\0';
    return pos;
}

// Collects the digits lowest first, pads with zeros up to `width`, then copies them out in
// reverse: 7 with width 2 is stored as '7', '0' and comes out as "07". Width 0 means no padding,
// and a minus sign is not counted in the width.
size_t append_number(char* out, size_t pos, size_t cap, long value, int width)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating after the cast to unsigned keeps the smallest long from overflowing.
    unsigned long v = negative ? -static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The body runs at least once, so that 0 gives one digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    while (n < width && n < 23) digits[n++] = '0';
    if (negative && pos + 1 < cap) out[pos++] = '-';
    while (n > 0 && pos + 1 < cap) out[pos++] = digits[--n];
    out[pos] = '\0';
    return pos;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long z, long& y, unsigned& m, unsigned& d)
{
    // Moves day 0 to 1 March of year 0, which puts the leap day at the end of a counted year. For
    // 1970-01-01, z becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives day
    // 1, month 1 and, after the last step, year 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before.
    y += (m <= 2);
}

void write_all(int fd, const char* text)
{
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = ::write(fd, text, len);
        // Gives up on any error, so a broken descriptor cannot hold the handler in a loop.
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

void crash_signal(int sig, siginfo_t* info, void*)
{
    // Adding the offset first lets plain division yield local date and time, without calling
    // localtime_r in a handler.
    const long now = static_cast<long>(std::time(nullptr)) + g_utc_offset;
    long year;
    unsigned month, day;
    civil_from_days(now / 86400, year, month, day);
    const long secs = now % 86400;

    // Large enough for a full g_folder (1023 characters) and g_label (127), with about 250 left
    // for the date, ids and separators.
    char path[1400];
    size_t p = 0;
    p = append(path, p, sizeof path, g_folder);
    p = append(path, p, sizeof path, "/");
    p = append(path, p, sizeof path, g_label);
    p = append(path, p, sizeof path, "-");
    p = append_number(path, p, sizeof path, year, 4);
    p = append_number(path, p, sizeof path, month, 2);
    p = append_number(path, p, sizeof path, day, 2);
    p = append(path, p, sizeof path, "-");
    // For example, secs = 3725 gives "01", "02" and "05".
    p = append_number(path, p, sizeof path, secs / 3600, 2);
    p = append_number(path, p, sizeof path, secs / 60 % 60, 2);
    p = append_number(path, p, sizeof path, secs % 60, 2);
    p = append(path, p, sizeof path, "-");
    p = append_number(path, p, sizeof path, getpid(), 0);
    p = append(path, p, sizeof path, "-");
    p = append_number(path, p, sizeof path, static_cast<long>(syscall(SYS_gettid)), 0);
    append(path, p, sizeof path, ".dmp");

    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        char line[256];
        size_t q = append(line, 0, sizeof line, g_program);
        q = append(line, q, sizeof line, " crash report\nsignal: ");
        q = append_number(line, q, sizeof line, sig, 0);
        q = append(line, q, sizeof line, " (");
        q = append(line, q, sizeof line, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
        q = append(line, q, sizeof line, ")\ncode: ");
        q = append_number(line, q, sizeof line, info ? info->si_code : 0, 0);
        q = append(line, q, sizeof line, "\nversion: ");
        q = append(line, q, sizeof line, g_label);
        append(line, q, sizeof line, "\nbacktrace:\n");
        // Written before the stack is walked, so the signal and version are on disk even if the
        // walk itself faults.
        write_all(fd, line);
        void* frames[128];
        const int n = backtrace(frames, 128);
        // Writes straight to the descriptor; backtrace_symbols() would allocate its result.
        backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    } else {
        path[0] = '\0';
    }

    write_all(2, g_program);
    write_all(2, " quit unexpectedly!\nA crashdump file is created:\n");
    write_all(2, path);
    write_all(2, "\n");

    // Let the default action end the process with the original signal.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and is delivered
    // when the handler returns.
    raise(sig);
}

}  // namespace

bool install_crash_handler(const crash_report_settings& settings)
{
    std::filesystem::path folder = settings.folder.empty() ? temp_folder() / settings.program : settings.folder;
    // On failure no handler has been registered yet, and signals keep their previous action.
    if (!ensure_private_folder(folder)) return false;
    std::snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
    std::snprintf(g_label, sizeof g_label, "%s", settings.version_label.c_str());
    std::snprintf(g_program, sizeof g_program, "%s", settings.program.c_str());

    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Seconds east of UTC, for example 3600 for UTC+1.
    g_utc_offset = local.tm_gmtoff;

    // The first backtrace() loads the unwinder, which allocates: do it now.
    void* warm[2];
    backtrace(warm, 2);

    // Static because the kernel keeps using it after this function returns. sigaltstack applies to
    // the calling thread only.
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = crash_signal;
    // SA_RESETHAND restores the default action on entry, so a second fault of the same kind does
    // not run the handler again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
    return true;
}

std::filesystem::path crash_report_folder() { return g_folder; }

}  // namespace platform
