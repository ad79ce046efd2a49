// Helpers shared by the stand-ins for the external build tools. Each stand-in
// takes the arguments the compiler gives the real tool, maps them to a Linux
// tool and returns that tool's exit code; its output goes to our own
// standard output and error, which the compiler captures.
#pragma once

#include <string>
#include <vector>

// Runs a program (searched in PATH when it has no folder) with the argument
// vector and waits for it. Returns its exit code, or 127 when it could not
// be started (with a message on standard error). When a signal killed it,
// the stand-in is ended by the same signal.
int run_program(const std::vector<std::string>& arguments);

// As run_program, but a program the kernel refuses to execute (ENOEXEC, a
// format it cannot run) is not reported: `refused` is set and 127 returned,
// so the caller can try another way.
int run_program_unless_refused(const std::vector<std::string>& arguments, bool& refused);

// The Linux form of a Windows-form path: separators turned, drive dropped,
// missing components matched without regard to case.
std::string native_path(const std::string& path);

// Case-insensitive test for an option "/NAME" or "-NAME", alone or followed
// by ':'. On a match `value` receives the text after the ':' ("" when none).
bool match_option(const std::string& argument, const char* name, std::string& value);

// The first executable file named `name` in the folders of PATH; `name`
// itself when there is none.
std::string find_in_path(const std::string& name);

bool is_option(const std::string& argument);
bool read_text_file(const std::string& path, std::string& text);
bool write_text_file(const std::string& path, const std::string& text);
// The folder part of a Linux path, with its trailing '/' ("" when none).
std::string folder_of(const std::string& path);
std::string current_directory();

// LLVM's linker, archiver and import-library writer make an output through
// a temporary file named after it in which every '%' stands for a random
// character, so a '%' in the output's own path names a folder or file that
// does not exist. Such an output is written in a fresh folder under a name
// free of '%' and moved into place once the tool has succeeded.
struct DetouredOutput {
    std::string folder;   // the fresh folder
    std::string written;  // where the tool writes
    std::string wanted;   // where the output belongs
};
struct OutputDetours {
    std::vector<DetouredOutput> outputs;
};
// The path the tool is to write `wanted` at: `wanted` itself when it holds
// no '%' (or no fresh folder can be made: the tool then reports the path).
std::string detour_output(OutputDetours& detours, const std::string& wanted);
// After the tool: when `code` is 0 each detoured output is moved into place
// (a move that fails makes the code 1, with a message); then the fresh
// folders go. Returns the code.
int finish_output_detours(OutputDetours& detours, int code);
