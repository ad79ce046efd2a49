// File, path and process helpers: path pieces, whole-file reading of the main
// source, the private work folder and running an external tool with its
// output captured.
#include "core/file_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core_globals.h"
#include "platform/platform.h"

// Set by load_source_file to the main source's folder, ending in its separator; a relative source
// name gets current_folder in front.
std::string main_source_folder;
// Bounds of the main source text; source_text_end points at the first of the two NULs
// read_source_block appends.
char* source_text_start = nullptr;
char* source_text_end = nullptr;
// Backslash form with a trailing '\', set by create_work_directory and cleared after a successful
// delete_directory_tree; that function deletes only this folder.
std::string work_folder;

// A null text gives "".
static std::string backslashed(const char* text)
{
    std::string result = text ? text : "";
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

// Folds "." and ".." components of a backslash path; a ".." never climbs
// above the root or the drive.
static std::string fold_dot_components(const std::string& path)
{
    // The root is kept apart so ".." can never remove it. A drive gives "C:" and a following '\'
    // makes "C:\"; a leading "\\" gives a two-character root. Example: "C:\a\..\b" has root "C:\",
    // parts [a], then ".." pops it, then [b], giving "C:\b".
    size_t root_length = 0;
    if (path.size() >= 2 && path[1] == ':') root_length = 2;
    if (path.size() > root_length && path[root_length] == '\\') root_length++;
    if (root_length == 1 && path.size() > 1 && path[1] == '\\') root_length = 2;  // "\\server"
    std::string root = path.substr(0, root_length);
    std::vector<std::string> parts;
    size_t pos = root_length;
    // A trailing separator survives only when something follows the root, so "C:\" is not doubled.
    bool trailing = !path.empty() && path.back() == '\\' && path.size() > root_length;
    // Looping while pos <= size also handles the text after the last separator; pos = size + 1
    // ends the loop.
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            // A ".." with nothing to pop is dropped under a root but kept in a relative path.
            // Example: "a\..\..\b" becomes [a], then [], then [..], then [.., b], giving "..\b".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (root.empty()) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string result = root;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) result += '\\';
        result += parts[i];
    }
    if (trailing && !parts.empty()) result += '\\';
    return result;
}

std::string combine_path(const char* folder, const char* name)
{
    std::string base = backslashed(folder);
    std::string file = backslashed(name);
    // An empty name yields the folder itself, with a separator added.
    if (file.empty()) {
        if (!base.empty() && base.back() != '\\') base += '\\';
        return fold_dot_components(base);
    }
    // An absolute name ignores the folder, and so does an empty folder.
    if (base.empty() || os_is_absolute_path(file.c_str())) return fold_dot_components(file);
    if (base.back() != '\\') base += '\\';
    return fold_dot_components(base + file);
}

std::string program_side_path(const std::string& folder)
{
    std::string path = folder;
    // A path of this machine's root is the Z: drive of the program's.
    bool rooted = !path.empty() && (path[0] == '/' || path[0] == '\\');
    // A second character that is a slash marks "//host"; such a path gets no "Z:" and only has its
    // slashes turned. Example: "/home/x" becomes "Z:\home\x".
    bool network = path.size() > 1 && (path[1] == '/' || path[1] == '\\');
    if (rooted && !network) path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string path_file_part(const char* path)
{
    std::string text = path ? path : "";
    size_t separator = os_last_separator(text);
    // With no separator the whole text is the file part.
    return separator == std::string::npos ? text : text.substr(separator + 1);
}

std::string path_directory_part(const char* path)
{
    std::string text = path ? path : "";
    size_t separator = os_last_separator(text);
    return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

FILE* create_file_utf8(const char* name)
{
    return os_fopen(name, "wb");
}

FILE* open_file_utf8(const char* name)
{
    return os_fopen(name, "rb");
}

int64_t get_file_size(FILE* file)
{
    // A null file, a failed seek or a negative ftell all report size 0.
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

void write_file_line(FILE* file, const char* text)
{
    std::fputs(text, file);
    std::fputc('\n', file);
}

bool file_exists(const char* path)
{
    return path && path[0] && os_file_exists(path);
}

std::string get_short_path_ansi(const char* path)
{
    return path ? path : "";
}

char* heap_strdup(const char* text)
{
    size_t length = std::strlen(text);
    // Two bytes are reserved beyond the text, as the header states, but only the text and one NUL
    // are copied.
    char* copy = static_cast<char*>(os_heap_alloc(permanent_heap, length + 2));
    std::memcpy(copy, text, length + 1);
    return copy;
}

std::string create_work_directory()
{
    std::string temp = os_temp_folder();
    // The tick count seeds the name. Each failed attempt tries the next number, up to 1000 names.
    uint32_t number = os_tick_count();
    for (int attempt = 0; attempt < 1000; attempt++, number++) {
        std::string folder = temp + "Zandrel" + std::to_string(number);
        // Creation fails when the name already exists, so another run's folder is never reused.
        if (!os_create_directory(folder.c_str(), 0700)) continue;
        // Make sure what we created is a real folder of ours, not a planted link.
        if (!os_is_private_directory(folder.c_str())) continue;
        // Stored in exactly the form delete_directory_tree compares against.
        work_folder = backslashed(folder.c_str()) + "\\";
        return work_folder;
    }
    set_error(ERROR_EXECUTABLE_NOT_CREATED);
    return std::string();
}

static bool delete_tree(const std::string& folder)
{
    // Made writable first so its entries can be removed.
    os_make_directory_writable(folder.c_str());
    std::vector<DirectoryEntry> entries;
    if (!os_list_directory(folder.c_str(), entries)) return false;
    bool ok = true;
    for (const DirectoryEntry& entry : entries) {
        std::string path = folder + "/" + entry.name;
        // A link is deleted as a file and never descended. ok is combined after the call, so one
        // failure does not skip the remaining entries.
        if (entry.is_directory && !entry.is_link) ok = delete_tree(path) && ok;
        else ok = os_delete_file(path.c_str()) && ok;
    }
    return os_remove_directory(folder.c_str()) && ok;
}

bool delete_directory_tree(const char* folder)
{
    if (!folder || !folder[0] || work_folder.empty()) return false;
    // Accepts the recorded folder with or without its trailing separator.
    if (backslashed(folder) != work_folder && backslashed(folder) + "\\" != work_folder) return false;
    std::string native = os_native_path(folder);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    // Checked again just before anything is deleted.
    if (!os_is_private_directory(native.c_str())) return false;
    bool ok = delete_tree(native);
    if (ok) work_folder.clear();
    return ok;
}

int run_tool_capture_output(const char* command_line, char** out_text, int* end_signal)
{
    *out_text = nullptr;
    if (end_signal) *end_signal = 0;
    ToolProcess process;
    if (!os_start_tool(command_line, process)) return 0;

    size_t capacity = 1024;
    size_t length = 0;
    char* text = static_cast<char*>(os_heap_alloc(permanent_heap, capacity));
    for (;;) {
        // At least 256 bytes are kept free while at most 255 are read, so the NUL at the end
        // always fits. Example: capacity 1024 with length 800 leaves 224 free, so the capacity
        // becomes 2048.
        if (capacity - length < 256) {
            capacity *= 2;
            text = static_cast<char*>(os_heap_realloc(permanent_heap, text, capacity));
        }
        size_t n = os_read_tool_output(process, text + length, 255);
        if (n == 0) break;
        for (size_t i = 0; i < n; i++)
            if (text[length + i] == 0) text[length + i] = ' ';
        length += n;
    }
    text[length] = 0;
    int exit_code = os_wait_tool(process);
    if (end_signal) *end_signal = process.end_signal;
    // Success needs no output, so the buffer is freed at once.
    if (exit_code == 0) {
        os_heap_free(permanent_heap, text);
        return 1;
    }
    *out_text = text;
    return 0;
}

int64_t file_size_of(const char* path)
{
    FILE* file = open_file_utf8(path);
    // -1 keeps an unopenable file apart from an empty one (0).
    if (!file) return -1;
    int64_t size = get_file_size(file);
    std::fclose(file);
    return size;
}

char* read_source_block(const char* path, int64_t* length)
{
    FILE* file = open_file_utf8(path);
    if (!file) {
        set_error_format(ERROR_FILE_NOT_FOUND, path);
        return nullptr;
    }
    int64_t size = get_file_size(file);
    // Checked before allocating, so a huge file is never loaded.
    if (size > largest_source_file_bytes) {
        std::fclose(file);
        set_error_format(ERROR_TEXT_TOO_LONG, "source file", int(largest_source_file_bytes));
        return nullptr;
    }
    char* text = static_cast<char*>(os_heap_alloc(compilation_heap, static_cast<size_t>(size) + 2));
    size_t got = std::fread(text, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    // got may be less than size; the NULs follow what was actually read.
    text[got] = 0;
    text[got + 1] = 0;
    *length = static_cast<int64_t>(got);
    return text;
}

void load_source_file(const char* name)
{
    int64_t length = 0;
    char* text = read_source_block(name, &length);
    if (!text) return;
    source_text_start = text;
    source_text_end = text + length;

    std::string folder = path_directory_part(name);
    if (os_is_absolute_path(name)) main_source_folder = folder;
    else main_source_folder = current_folder + folder;
}

const char* query_redirect(const char* kind, const char* name)
{
    if (!redirect_files) return name;
    // Flushed so the editor sees the request before the reply is awaited.
    std::printf("REDIRECT\t%s\t%s\n", kind, name ? name : "");
    std::fflush(stdout);
    std::string reply;
    if (!os_read_input_line(reply)) {
        // The editor has gone: nothing is left to answer.
        std::fflush(stdout);
        std::exit(0);
    }
    // The reply's first field, kept until the compilation's reset.
    reply.resize(std::strcspn(reply.c_str(), "\t"));
    return pool_strdup(reply.c_str());
}
