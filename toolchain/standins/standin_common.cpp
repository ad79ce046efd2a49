#include "toolchain/standins/standin_common.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

// `refused` is null for run_program; only when it is set is ENOEXEC kept quiet and reported
// through it.
static int spawn_and_wait(const std::vector<std::string>& arguments, bool* refused)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0] when it holds no '/', and the child inherits this
    // process's environment and standard streams.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc == ENOEXEC && refused) {
        *refused = true;
        return 127;
    }
    if (rc != 0) {
        std::fprintf(stderr, "error: can't start %s: %s\n", argv[0], std::strerror(rc));
        return 127;
    }
    int status = 0;
    // A wait cut short by a signal (EINTR) is retried; any other failure gives 127.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        // The stand-in ends as its tool did, so that the compiler sees the
        // crash itself and not an exit code.
        int signal_number = WTERMSIG(status);
        std::fflush(nullptr);
        // The default action is restored so that raise ends this process. The return below is
        // reached only if the signal does not end it.
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return 128 + signal_number;
    }
    return 127;
}

int run_program(const std::vector<std::string>& arguments)
{
    return spawn_and_wait(arguments, nullptr);
}

int run_program_unless_refused(const std::vector<std::string>& arguments, bool& refused)
{
    refused = false;
    return spawn_and_wait(arguments, &refused);
}

std::string find_in_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.find('/') != std::string::npos) return name;
    std::string folders = path;
    size_t start = 0;
    // The `<=` also tries the part after the last ':'. An empty part means the current folder, so
    // "/bin:" tries "/bin/x" and then "./x".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

std::string native_path(const std::string& path)
{
    return os_native_path(path.c_str());
}

bool is_option(const std::string& argument)
{
    return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

bool match_option(const std::string& argument, const char* name, std::string& value)
{
    if (!is_option(argument)) return false;
    size_t length = std::strlen(name);
    // With name "OUT", "/out:a.exe" gives "a.exe" and "-OUT" gives "". "/OUTPUT" fails at the ':'
    // test.
    if (argument.size() < length + 1 || strncasecmp(argument.c_str() + 1, name, length) != 0) return false;
    if (argument.size() == length + 1) {
        value.clear();
        return true;
    }
    if (argument[length + 1] != ':') return false;
    value = argument.substr(length + 2);
    return true;
}

bool read_text_file(const std::string& path, std::string& text)
{
    return os_read_file(path.c_str(), text);
}

bool write_text_file(const std::string& path, const std::string& text)
{
    return os_write_file(path.c_str(), text.data(), text.size());
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string current_directory()
{
    return os_current_folder();
}

std::string detour_output(OutputDetours& detours, const std::string& wanted)
{
    size_t slash = wanted.rfind('/');
    std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    // A wanted path ending in '/' has no file name and is passed through unchanged.
    if (wanted.find('%') == std::string::npos || name.empty()) return wanted;
    std::string pattern = os_temp_folder() + "ZandrelOutputXXXXXX";
    // mkdtemp fills in the XXXXXX in place. A temporary folder whose own path holds '%' would not
    // help, so the path is kept.
    if (pattern.find('%') != std::string::npos || !mkdtemp(pattern.data())) return wanted;
    for (char& c : name)
        if (c == '%') c = '_';
    // For example, "out/a%b.lib" is written as "<temp>/ZandrelOutputQ1w2e3/a_b.lib".
    DetouredOutput output{pattern, pattern + "/" + name, wanted};
    detours.outputs.push_back(output);
    return output.written;
}

// Moves a file; across file systems by a copy.
static bool move_file(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    // EXDEV means the temporary folder is on another file system, where rename cannot move the
    // file.
    if (errno != EXDEV) return false;
    if (!os_copy_file(from.c_str(), to.c_str())) return false;
    unlink(from.c_str());
    return true;
}

int finish_output_detours(OutputDetours& detours, int code)
{
    for (const DetouredOutput& output : detours.outputs) {
        // When the code is not 0, no move is tried and the output is discarded.
        if (code == 0 && !move_file(output.written, output.wanted)) {
            std::fprintf(stderr, "error: cannot open output file %s: %s\n", output.wanted.c_str(), std::strerror(errno));
            code = 1;
        }
        // After a move, the written file is already gone. The unlink matters when the move was
        // skipped or failed, so that rmdir finds the folder empty.
        unlink(output.written.c_str());
        rmdir(output.folder.c_str());
    }
    // Clearing the list makes a second call move and remove nothing.
    detours.outputs.clear();
    return code;
}
