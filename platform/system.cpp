// Console, time and the named mutex.
#include "platform/platform.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

void os_console_write(const char* utf8, size_t length)
{
    // Bytes are written as given, through stdout's buffer, so they may not appear until stdout is
    // flushed.
    std::fwrite(utf8, 1, length, stdout);
}

uint32_t os_tick_count()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The count starts from an unspecified point and is cut to 32 bits, so it wraps after 2^32 ms,
    // about 49.7 days. Differences taken by unsigned subtraction stay correct across one wrap.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void os_local_time(std::tm* out)
{
    time_t now = time(nullptr);
    localtime_r(&now, out);
}

int64_t os_time_now()
{
    return static_cast<int64_t>(time(nullptr));
}

void os_create_named_mutex(const char* name)
{
    // A lock file marks that a compiler runs; the descriptor stays open until
    // the process ends. Nothing waits on it, so every failure is ignored.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute. Otherwise os_temp_folder gives the folder,
    // and the name is appended to it directly.
    std::string folder = (runtime && runtime[0] == '/') ? std::string(runtime) + "/" : os_temp_folder();
    std::string path = folder + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A shared, non-blocking lock, so several running compilers can hold it at the same time.
    if (fd >= 0) flock(fd, LOCK_SH | LOCK_NB);
}

bool os_read_input_line(std::string& line)
{
    line.clear();
    char* buffer = nullptr;
    size_t capacity = 0;
    // getline allocates the buffer, which is freed on both the failure and the success path.
    ssize_t length = getline(&buffer, &capacity, stdin);
    if (length < 0) {
        std::free(buffer);
        return false;
    }
    line.assign(buffer, static_cast<size_t>(length));
    std::free(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // One LF and then one CR are removed, so both LF and CR-LF lines come back without line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void os_ignore_broken_pipe()
{
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

void os_set_environment(const char* name, const char* value)
{
    setenv(name, value, 1);
}
