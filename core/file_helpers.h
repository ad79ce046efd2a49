// File, path and process helpers shared by the driver and the front end.
// Paths keep the Windows form; the platform layer maps them at each call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Slashes become backslashes in both parts; an absolute name ("\...", "/...",
// "X:...") stands alone, a relative one is appended to the folder; "." and
// ".." components are folded.
std::string combine_path(const char* folder, const char* name);
// The text after the last '\' or '/'.
std::string path_file_part(const char* path);
// A folder or file path in the form a program under wine takes: a path
// rooted in this machine ("/...", not "//host") on the Z: drive, with
// backslashes; a path in Windows form stays as it is.
std::string program_side_path(const std::string& folder);
// The path up to and including its last separator ("" when it has none).
std::string path_directory_part(const char* path);

// Creates or truncates a file for writing; null on failure.
FILE* create_file_utf8(const char* name);
// Opens an existing file (not a folder) for reading; null on failure.
FILE* open_file_utf8(const char* name);
// Size of an open file (seeks to the end and back to the start).
int64_t get_file_size(FILE* file);
// Writes the text and a line feed.
void write_file_line(FILE* file, const char* text);
// True for an existing file that is not a folder.
bool file_exists(const char* path);
// Short paths do not exist here: the path itself.
std::string get_short_path_ansi(const char* path);
// A copy on the permanent heap (length + 2 bytes).
char* heap_strdup(const char* text);

// The file name to use for `name` in standby mode: with the REDIRECT option
// the editor is asked ("REDIRECT\t<kind>\t<name>") and its reply's first
// field is returned (from the compilation pool); otherwise `name` itself.
// Kind words: "MAINFILE", "INCLUDEFILE", "INCLUDEBINARY". Ends the process at
// the end of the input.
const char* query_redirect(const char* kind, const char* name);

// Creates a fresh private work folder ("<temp>\Zandrel<n>\", mode 0700) and
// returns it with its trailing separator; sets ERROR_EXECUTABLE_NOT_CREATED
// and returns "" when none can be made.
std::string create_work_directory();
// Deletes the folder made by create_work_directory with everything in it.
// Links are removed, never followed. Any other path is refused (false).
bool delete_directory_tree(const char* folder);

// Runs a tool from a Windows-form command line with its standard output and
// error captured. Exit code 0: returns 1 and *out_text is null. Otherwise
// returns 0 and *out_text holds the output (NUL bytes as blanks) on the
// permanent heap, for the caller to free; null when nothing was started.
// With `end_signal`, it receives the signal that killed the tool (0 when
// the tool exited or was not started).
int run_tool_capture_output(const char* command_line, char** out_text, int* end_signal = nullptr);

// The largest source file read, the main one or an included one: some
// thirty times the largest programs the benchmarks generate (35 MB), so no
// source reaches it, while a bigger file (a log, a disk image named by
// mistake) is refused before it is read into memory.
constexpr int64_t largest_source_file_bytes = int64_t(1) << 30;
// The largest file IncludeBinary takes: a program's data is counted and
// addressed in 32 bits (the x64 code's displacements, the C data array's
// offsets), so a larger file could never be part of one.
constexpr int64_t largest_included_binary_bytes = INT32_MAX;

// The size of an existing file (not a folder), or -1 when it can't be opened.
int64_t file_size_of(const char* path);
// Reads a source file whole into a block of the compilation heap with two
// NULs after the text (the lexer may step past the first) and gives its
// length; null with the error set (ERROR_FILE_NOT_FOUND, or
// ERROR_TEXT_TOO_LONG past largest_source_file_bytes, checked before
// anything is read).
char* read_source_block(const char* path, int64_t* length);

// Reads the main source file whole into memory (source_text_start/_end) and
// sets main_source_folder; errors as read_source_block.
void load_source_file(const char* name);
