// Processes: Windows-form command lines split into argument vectors, tools
// run with their output captured through one pipe, and the "shell open" that
// starts a built program.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so a tool gets this process's current environment, including anything set
// through setenv in os_set_environment.
extern char** environ;

// Only space and tab separate arguments, so a newline or carriage return stays inside an argument.
static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The program name and the other arguments are read by different rules: in an argument a quote
// switches a state in which blanks are kept, and a run of backslashes is literal unless a quote
// follows it. A null line reads as empty.
std::vector<std::string> os_split_command_line(const char* command_line, bool native_separators)
{
    std::vector<std::string> arguments;
    const char* p = command_line ? command_line : "";
    while (is_blank(*p)) p++;
    // An empty or all-blank line gives an empty vector, which os_start_tool treats as failure.
    if (!*p) return arguments;

    // The program name: backslashes are literal, a quote only opens or closes.
    std::string program;
    // A quoted name takes everything up to the next quote, blanks included, and an unclosed quote
    // takes the rest of the line: "\"a b\\t.exe\" x" gives the name a b\t.exe.
    if (*p == '"') {
        p++;
        while (*p && *p != '"') program += *p++;
        if (*p == '"') p++;
    } else {
        while (*p && !is_blank(*p)) program += *p++;
    }
    // The name is pushed even when empty, as for a line that starts with two quotes.
    arguments.push_back(program);

    for (;;) {
        while (is_blank(*p)) p++;
        if (!*p) break;
        std::string argument;
        bool quoted = false;
        // An argument ends at a blank only outside quotes, so a" "b reads as the one argument "a
        // b".
        while (*p && (quoted || !is_blank(*p))) {
            if (*p == '\\') {
                size_t count = 0;
                while (*p == '\\') {
                    count++;
                    p++;
                }
                // Backslashes before a quote are halved. An odd count also makes the quote
                // literal: three backslashes and a quote give one backslash and a quote. An even
                // count leaves the quote for the next pass, which toggles quoting: four
                // backslashes give two.
                if (*p == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2) {
                        argument += '"';
                        p++;
                    }
                } else {
                    // A run with no quote after it is kept whole, so a\\b stays a\\b.
                    argument.append(count, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                p++;
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(argument);
    }
    // Backslashes become slashes only after splitting, so the escaping rules above still see the
    // original backslashes. The program name is converted too.
    if (native_separators) {
        for (std::string& argument : arguments)
            for (char& c : argument)
                if (c == '\\') c = '/';
    }
    return arguments;
}

// Requires a regular file that this process may execute, so a directory with its execute bit set
// does not count.
static bool is_executable_file(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A dot counts only after the last slash or backslash: "dir.d/tool" has no extension, while "a.b"
// does.
static bool has_extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t separator = path.find_last_of("/\\");
    return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

// A bare name is searched through the PATH folders in order, and each folder is tried with the
// name and then, when it has no extension, with ".exe" added. A name with a separator or a drive
// letter is converted with os_native_path and tried the same two ways. An empty string means
// nothing was found.
std::string os_resolve_program(const char* program)
{
    if (!program || !program[0]) return std::string();
    std::string name(program);
    // A second character ':' marks a drive form such as "C:tool", which is treated as a path and
    // not searched for.
    if (name.find_first_of("/\\") == std::string::npos && !(name.size() >= 2 && name[1] == ':')) {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        // The `<=` visits the field after the last colon: "/a:" tries "/a" and then "", which
        // becomes ".". Once end reaches the size, start passes it and the loop stops.
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            std::string folder = folders.substr(start, end - start);
            if (folder.empty()) folder = ".";
            std::string candidate = folder + "/" + name;
            if (is_executable_file(candidate)) return candidate;
            if (!has_extension(name) && is_executable_file(candidate + ".exe")) return candidate + ".exe";
            start = end + 1;
        }
        return std::string();
    }
    std::string native = os_native_path(program);
    if (is_executable_file(native)) return native;
    if (!has_extension(name)) {
        native = os_native_path((name + ".exe").c_str());
        if (is_executable_file(native)) return native;
    }
    return std::string();
}

// The pointers point into the strings' own buffers, so `arguments` must outlive the result and
// must not be resized while it is used. The trailing null is the terminator that exec and spawn
// expect.
static std::vector<char*> make_argv(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// On success the caller reads the merged output with os_read_tool_output until it returns 0, and
// then calls os_wait_tool. On failure pid and output stay -1, so os_wait_tool returns 127 without
// waiting.
bool os_start_tool(const char* command_line, ToolProcess& process)
{
    process.pid = -1;
    process.output = -1;
    std::vector<std::string> arguments = os_split_command_line(command_line, true);
    if (arguments.empty()) return false;
    std::string program = os_resolve_program(arguments[0].c_str());
    if (program.empty()) return false;

    int pipe_ends[2];
    // With close-on-exec set, the spawned tool keeps only its dup2 copies on 0, 1 and 2, and other
    // children started later do not inherit these ends.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    // Standard input is a pipe with no writer: the tool reads its end at
    // once, whatever the machine's /dev/null is (a sandbox can make it a
    // plain file that other programs write into).
    int input_ends[2];
    if (pipe2(input_ends, O_CLOEXEC) != 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    // Standard output and standard error share one write end, so their text arrives interleaved in
    // the order it was written.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);

    std::vector<char*> argv = make_argv(arguments);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or read would never see end of file after
    // the tool exits. Closing both input ends leaves the tool's standard input with no writer.
    close(input_ends[0]);
    close(input_ends[1]);
    close(pipe_ends[1]);
    // posix_spawn reports failure through its return value, not through errno.
    if (rc != 0) {
        close(pipe_ends[0]);
        return false;
    }
    process.pid = pid;
    process.output = pipe_ends[0];
    return true;
}

// Returns 0 both at end of file and on any error other than EINTR, and also when no tool was
// started, so a caller reads until it gets 0.
size_t os_read_tool_output(ToolProcess& process, char* buffer, size_t size)
{
    if (process.output < 0) return 0;
    for (;;) {
        ssize_t n = read(process.output, buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

// The read end is closed before waiting, so a tool that is still writing gets a broken pipe
// instead of blocking on a full pipe while this process waits.
int os_wait_tool(ToolProcess& process)
{
    if (process.output >= 0) {
        close(process.output);
        process.output = -1;
    }
    process.end_signal = 0;
    // 127 marks "no status": there was no process, waitpid failed, or the status was neither an
    // exit nor a signal.
    if (process.pid <= 0) return 127;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(process.pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    process.pid = -1;
    if (result < 0) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal death is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
    // end_signal keeps the number for os_signal_name.
    if (WIFSIGNALED(status)) {
        process.end_signal = WTERMSIG(status);
        return 128 + process.end_signal;
    }
    return 127;
}

std::string os_signal_name(int signal)
{
    const char* name = strsignal(signal);
    // strsignal may return null, and then the text is "signal N".
    return name ? name : "signal " + std::to_string(signal);
}

// Windows executables begin with "MZ". A file that cannot be opened, or is shorter than two bytes,
// counts as not Windows.
static bool is_windows_program(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char magic[2] = {0, 0};
    size_t n = std::fread(magic, 1, 2, file);
    std::fclose(file);
    return n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// An absolute path in wine's drive form: "Z:" and backslashes.
static std::string to_wine_path(const std::string& path)
{
    // Expects a path that begins with '/': "/home/a/b" becomes "Z:\home\a\b".
    std::string text = "Z:" + path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// A relative file is joined to the folder with a backslash and tried with ".exe" when needed, and
// the result must be a regular file. A Windows program runs under wine64 with its absolute
// parameters rewritten, while any other program must be executable. Returns whether the
// intermediate child exited with 0, not whether the program itself started.
bool os_shell_open(const char* file, const char* parameters, const char* folder)
{
    if (!file || !file[0]) return false;
    std::string folder_native = (folder && folder[0]) ? os_native_path(folder) : std::string();
    std::string target;
    if (os_is_absolute_path(file) || folder_native.empty()) {
        target = os_native_path(file);
    } else {
        std::string relative(file);
        // A separator is added only when the folder does not already end in one: folder "out" and
        // file "app" give out\app. folder_native is empty unless folder[0] is set, so
        // strlen(folder) - 1 cannot underflow here.
        target = os_native_path((std::string(folder) + (os_is_separator(folder[std::strlen(folder) - 1]) ? "" : "\\") + relative).c_str());
        if (!is_executable_file(target) && !has_extension(relative))
            target = os_native_path((std::string(folder) + "\\" + relative + ".exe").c_str());
    }
    struct stat st;
    if (target.empty() || stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

    std::vector<std::string> arguments;
    bool windows = is_windows_program(target);
    // The dummy name "x " makes the first parameter follow argument rules rather than program-name
    // rules. The split always yields at least that name, so erasing it is always valid.
    std::vector<std::string> parameter_list = os_split_command_line((std::string("x ") + (parameters ? parameters : "")).c_str(), false);
    parameter_list.erase(parameter_list.begin());
    if (windows) {
        std::string wine = os_resolve_program("wine64");
        // Used when wine64 is not found through PATH. execv does no PATH search of its own.
        if (wine.empty()) wine = "/usr/lib/wine/wine64";
        arguments.push_back(wine);
        arguments.push_back(target);
        for (std::string& parameter : parameter_list) {
            // Only parameters that start with a separator are treated as absolute paths:
            // "\tmp\in.txt" becomes "/tmp/in.txt" and then "Z:\tmp\in.txt".
            if (!parameter.empty() && os_is_separator(parameter[0])) {
                for (char& c : parameter)
                    if (c == '\\') c = '/';
                parameter = to_wine_path(parameter);
            }
            arguments.push_back(parameter);
        }
    } else {
        if (access(target.c_str(), X_OK) != 0) return false;
        arguments.push_back(target);
        for (std::string& parameter : parameter_list) {
            for (char& c : parameter)
                if (c == '\\') c = '/';
            arguments.push_back(parameter);
        }
    }

    // Start the program from a short-lived intermediate child so that it is
    // not left as our zombie and runs on after the compiler ends.
    std::vector<char*> argv = make_argv(arguments);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The intermediate child exits at once, so the parent's wait below returns quickly and the
        // grandchild is reaped by the system. A chdir or exec failure in the grandchild is never
        // seen by this process.
        if (fork() != 0) _exit(0);
        setsid();
        if (!folder_native.empty() && chdir(folder_native.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Retries waitpid while a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
