#include "foundation/sc-crash-handler-macos.h"

#include "foundation/sc-logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

QString SCCrashHandlerMacOS::dumpDirectory;

namespace {

constexpr int kMaxFrames = 128;
constexpr std::array kFatalSignals = { SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS };
// Large enough for the handler and backtrace() even when the crash was a stack overflow.
constexpr size_t kAltStackSize = 256 * 1024;

// Prepared before any crash so the handler needs no allocation: the folder stays open as a
// descriptor and files are created relative to it.
int g_dumpDirFd = -1;
// Seconds east of UTC, taken at start-up: the handler cannot call localtime() safely.
long g_utcOffsetSeconds = 0;
volatile SCCrashHandlerMacOS::FaultFilter g_faultFilter = nullptr;
struct sigaction g_crashAction {};

// Small async-signal-safe text writer on a fixed buffer.
class SignalSafeText {
public:
    void append(const char* text)
    {
        while (*text && m_length < sizeof(m_buffer))
            m_buffer[m_length++] = *text++;
    }

    void appendNumber(long value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0 && count < 23);
        while (count < minDigits && count < 23)
            digits[count++] = '0';
        if (negative)
            append("-");
        while (count > 0 && m_length < sizeof(m_buffer))
            m_buffer[m_length++] = digits[--count];
    }

    const char* terminated()
    {
        m_buffer[m_length < sizeof(m_buffer) ? m_length : sizeof(m_buffer) - 1] = '\0';
        return m_buffer;
    }

    void writeTo(int fd) const
    {
        size_t written = 0;
        while (written < m_length) {
            const ssize_t n = ::write(fd, m_buffer + written, m_length - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            written += static_cast<size_t>(n);
        }
    }

    void clear() { m_length = 0; }

private:
    char m_buffer[256] = {};
    size_t m_length = 0;
};

// Civil date from days since 1970-01-01 (proleptic Gregorian), without any library call.
void civilFromDays(long days, long& year, long& month, long& day)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "crash_yyyy-MM-dd_HH-mm-ss.log" for the current local time.
void appendCrashFileName(SignalSafeText& name)
{
    const long local = static_cast<long>(::time(nullptr)) + g_utcOffsetSeconds;
    long days = local / 86400;
    long secondsOfDay = local % 86400;
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    long year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    name.append("crash_");
    name.appendNumber(year, 4);
    name.append("-");
    name.appendNumber(month, 2);
    name.append("-");
    name.appendNumber(day, 2);
    name.append("_");
    name.appendNumber(secondsOfDay / 3600, 2);
    name.append("-");
    name.appendNumber(secondsOfDay / 60 % 60, 2);
    name.append("-");
    name.appendNumber(secondsOfDay % 60, 2);
    name.append(".log");
}

}

void SCCrashHandlerMacOS::initialize()
{
    if (dumpDirectory.isEmpty())
        dumpDirectory = SCLogger::defaultLogDirectory();
    QDir().mkpath(dumpDirectory);

    if (g_dumpDirFd < 0)
        g_dumpDirFd = ::open(QFile::encodeName(dumpDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    // backtrace() loads its unwinder on first use, which allocates: do that now, not in the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    static void* altStack = nullptr;
    if (!altStack) {
        altStack = ::malloc(kAltStackSize);
        stack_t stack {};
        stack.ss_sp = altStack;
        stack.ss_size = kAltStackSize;
        ::sigaltstack(&stack, nullptr);
    }

    g_crashAction.sa_handler = &SCCrashHandlerMacOS::crashHandler;
    g_crashAction.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&g_crashAction.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &g_crashAction, nullptr);
}

void SCCrashHandlerMacOS::setFaultFilter(FaultFilter filter)
{
    g_faultFilter = filter;
}

void SCCrashHandlerMacOS::crashHandler(int signal)
{
    const int savedErrno = errno;
    const FaultFilter filter = g_faultFilter;
    if (filter && filter(signal)) {
        // Armed again for the next thread that faults the same way; this one never returns to the fault.
        ::sigaction(signal, &g_crashAction, nullptr);
        for (;;)
            ::pause();
    }
    void* frames[kMaxFrames];
    const int frameCount = ::backtrace(frames, kMaxFrames);

    SignalSafeText name;
    appendCrashFileName(name);
    const int fd = g_dumpDirFd < 0
        ? -1
        : ::openat(g_dumpDirFd, name.terminated(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        SignalSafeText line;
        line.append("Crash detected! Signal: ");
        line.appendNumber(signal);
        line.append("\n\nBacktrace:\n");
        line.writeTo(fd);
        for (int i = 0; i < frameCount; ++i) {
            line.clear();
            line.append("#");
            line.appendNumber(i);
            line.append(": ");
            line.writeTo(fd);
            ::backtrace_symbols_fd(&frames[i], 1, fd);
        }
        ::close(fd);
    }

    // SA_RESETHAND restored the default action: raising again ends the process with this signal.
    errno = savedErrno;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
