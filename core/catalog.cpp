/*
 * Loads translated compiler messages from a catalog file made of "[group]" lines and key "=" value
 * lines, and serves them by group name and message number. load_catalog first builds the
 * "ErrorCodes" group of English texts. It then loads the chosen language's file, whose
 * [LanguageInfo] must name that language and "ZD_Compiler", either from the expected path or by
 * searching the catalogs folder, and copies the results into the message table. Parsing cuts the
 * loaded text in place, so groups and pairs point into buffers kept in catalog_owned_texts until
 * clear_catalog frees them along with the groups and restores the English messages.
 */
#include "core/catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_globals.h"
#include "platform/platform.h"

// Groups form a singly linked list with the newest at the head; catalog_last_group caches the
// group of the last lookup or addition.
CatalogGroup* catalog_groups = nullptr;
CatalogGroup* catalog_last_group = nullptr;
// Incremented by each parse_catalog_text call, so a group can tell whether it was already reset
// during the current file.
int32_t catalog_generation = 0;
// Every malloc'd text that groups or pairs point into: the built-in group's name and key block,
// and each loaded file's whole text.
std::vector<char*> catalog_owned_texts;

namespace {

constexpr int catalog_message_count = 360;
constexpr int catalog_info_capacity = 100;
constexpr int catalog_read_size = 200;
const char* const string_not_found = "### String not found ###";
const char* const builtin_group_name = "ErrorCodes";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Compares through lowercase_table, so only ASCII letters fold; strings of different lengths
// differ because the loop stops at the shorter one and the final check then sees only one
// terminator.
bool equal_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (lowercase_table[uint8_t(*a)] != lowercase_table[uint8_t(*b)]) return false;
    }
    return *a == *b;
}

// New groups go to the head of the list and become the cached group; calloc leaves the pair arrays
// empty and the counts and loaded_generation at zero.
CatalogGroup* add_catalog_group(char* name)
{
    CatalogGroup* group = static_cast<CatalogGroup*>(std::calloc(1, sizeof(CatalogGroup)));
    group->name = name;
    group->next = catalog_groups;
    catalog_groups = group;
    catalog_last_group = group;
    return group;
}

// Makes the group "ErrorCodes" of the English texts, keys "1" to "360".
void build_builtin_group()
{
    // Returns early when the group already has its English pairs, so repeated load_catalog calls
    // build them only once; a group already created without them just gets them added.
    CatalogGroup* group = find_catalog_group(builtin_group_name);
    if (group && group->builtin_pairs) return;
    if (!group) {
        char* name = static_cast<char*>(std::malloc(std::strlen(builtin_group_name) + 1));
        std::strcpy(name, builtin_group_name);
        catalog_owned_texts.push_back(name);
        group = add_catalog_group(name);
    }
    // Keys of at most three digits, each in an 4-byte slot of one block.
    char* keys = static_cast<char*>(std::malloc(size_t(catalog_message_count) * 4));
    catalog_owned_texts.push_back(keys);
    group->builtin_pairs = static_cast<CatalogPair*>(std::malloc(sizeof(CatalogPair) * catalog_message_count));
    for (int n = 1; n <= catalog_message_count; ++n) {
        char* key = keys + size_t(n - 1) * 4;
        // A size of 4 fits the longest key "360" with its terminator.
        std::snprintf(key, 4, "%i", n);
        group->builtin_pairs[n - 1] = CatalogPair{key, english_message_text(n)};
    }
    group->builtin_count = catalog_message_count;
}

// Linear search with case-sensitive comparison; the first match wins, so a key repeated within one
// group keeps its first value.
const char* find_pair_value(const CatalogPair* pairs, int32_t count, const char* key)
{
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(pairs[i].key, key) == 0) return pairs[i].value;
    }
    return nullptr;
}

void add_catalog_pair(CatalogGroup* group, const char* key, const char* value)
{
    // Capacity starts at 64 and doubles each time it fills: 64, 128, 256.
    if (group->pair_count == group->pair_capacity) {
        group->pair_capacity = group->pair_capacity ? group->pair_capacity * 2 : 64;
        group->pairs = static_cast<CatalogPair*>(
            std::realloc(group->pairs, sizeof(CatalogPair) * size_t(group->pair_capacity)));
    }
    group->pairs[group->pair_count++] = CatalogPair{key, value};
}

// Copies text[0, length) into a buffer of catalog_info_capacity + 1 bytes.
void copy_info_value(char* out, const char* text, size_t length)
{
    // Longer values are cut to 100 bytes, so out must hold 101 bytes.
    if (length > size_t(catalog_info_capacity)) length = catalog_info_capacity;
    std::memcpy(out, text, length);
    out[length] = 0;
}

// The bounds of a "[name]" line's name without surrounding blanks; false when
// the line is not a group line.
bool group_name_bounds(const char* line, const char* end, const char** name, const char** name_end)
{
    // Only the first ']' ends the name and anything after it is ignored; for example "[ ErrorCodes
    // x64 ] ;x" gives "ErrorCodes x64".
    if (line >= end || *line != '[') return false;
    const char* close = static_cast<const char*>(std::memchr(line, ']', size_t(end - line)));
    if (!close) return false;
    const char* first = line + 1;
    while (first < close && is_blank(*first)) ++first;
    const char* last = close;
    while (last > first && is_blank(last[-1])) --last;
    *name = first;
    *name_end = last;
    return true;
}

// The bounds of a key "=" value line's key and value without surrounding
// blanks; false when the line holds no '=' or an empty key.
bool pair_bounds(const char* line, const char* end, const char** key_end, const char** value,
                 const char** value_end)
{
    const char* equal = static_cast<const char*>(std::memchr(line, '=', size_t(end - line)));
    if (!equal) return false;
    const char* k = equal;
    while (k > line && is_blank(k[-1])) --k;
    // A line starting with '=' has an empty key and is not a pair; an empty value is allowed, so
    // "12 =" gives key "12" with a value of length 0.
    if (k == line) return false;
    const char* v = equal + 1;
    while (v < end && is_blank(*v)) ++v;
    const char* e = end;
    while (e > v && is_blank(e[-1])) --e;
    *key_end = k;
    *value = v;
    *value_end = e;
    return true;
}

// What one line of a catalog holds.
enum CatalogLineKind { CATALOG_LINE_OTHER, CATALOG_LINE_GROUP, CATALOG_LINE_PAIR };

struct CatalogLine {
    CatalogLineKind kind;
    const char* start;  // after the leading blanks; a pair's key starts here
    const char* end;    // at the line break or the text's end
    const char* name;   // a group's name, without surrounding blanks
    const char* name_end;
    const char* key_end;  // a pair's key and value, without surrounding blanks
    const char* value;
    const char* value_end;
};

// The line that starts at `p`: a "[name]" group line, a key "=" value pair
// (not a ";" comment), or another line.
CatalogLine read_catalog_line(const char* p)
{
    // Zero-initialised, so kind stays CATALOG_LINE_OTHER unless one of the tests below matches.
    CatalogLine line{};
    while (is_blank(*p)) ++p;
    line.start = p;
    while (*p && *p != '\r' && *p != '\n') ++p;
    line.end = p;
    // The group test comes first, so a line such as "[a=b]" is a group rather than a pair.
    if (group_name_bounds(line.start, line.end, &line.name, &line.name_end)) {
        line.kind = CATALOG_LINE_GROUP;
    } else if (*line.start != ';' && pair_bounds(line.start, line.end, &line.key_end, &line.value, &line.value_end)) {
        line.kind = CATALOG_LINE_PAIR;
    }
    return line;
}

}  // namespace

CatalogGroup* find_catalog_group(const char* group_name)
{
    // The cached group is checked first, so repeated lookups of one group skip the list walk; a
    // hit in the list becomes the new cache.
    if (catalog_last_group && equal_ignoring_case(catalog_last_group->name, group_name)) {
        return catalog_last_group;
    }
    for (CatalogGroup* group = catalog_groups; group; group = group->next) {
        if (equal_ignoring_case(group->name, group_name)) {
            catalog_last_group = group;
            return group;
        }
    }
    return nullptr;
}

const char* catalog_string(const char* group_name, int n)
{
    CatalogGroup* group = find_catalog_group(group_name);
    if (!group) return string_not_found;
    char key[16];
    std::snprintf(key, sizeof key, "%i", n);
    // The file's pairs are searched before the English built-in ones, so a translation overrides
    // the English text and a missing key falls back to it; message 42 looks up the key "42".
    const char* value = find_pair_value(group->pairs, group->pair_count, key);
    if (!value) value = find_pair_value(group->builtin_pairs, group->builtin_count, key);
    return value ? value : string_not_found;
}

void parse_catalog_text(char* text)
{
    ++catalog_generation;
    CatalogGroup* group = nullptr;
    char* p = text;
    while (*p) {
        CatalogLine line = read_catalog_line(p);
        // p moves past the line break before the NULs below are written, because a value ending at
        // the line end puts its NUL on the '\r' or '\n', which would otherwise end the loop.
        p = const_cast<char*>(line.end);
        while (*p == '\r' || *p == '\n') ++p;

        if (line.kind == CATALOG_LINE_GROUP) {
            char* name_text = const_cast<char*>(line.name);
            // The name is cut in place just before ']' and kept as the group's name, so this text
            // must stay allocated while the group lives.
            name_text[line.name_end - line.name] = 0;
            group = find_catalog_group(name_text);
            if (!group) group = add_catalog_group(name_text);
            // A group met again in a later file takes that file's pairs only.
            if (group->loaded_generation != catalog_generation) {
                group->pair_count = 0;
                group->loaded_generation = catalog_generation;
            }
        } else if (group && line.kind == CATALOG_LINE_PAIR) {
            char* key = const_cast<char*>(line.start);
            // Both cuts are made in place; the key end lies before the '=' and the value after it,
            // so writing the key's NUL first cannot touch the value.
            key[line.key_end - line.start] = 0;
            key[line.value_end - line.start] = 0;
            add_catalog_pair(group, key, line.value);
        }
    }
}

// Reads only the Language and Application values of [LanguageInfo], line by line with fgets, and
// stops at the next group. Returns true whenever the file opens, with empty strings when the group
// or the keys are absent. Both outputs need catalog_info_capacity + 1 bytes.
bool read_catalog_info(const char* path, char* language, char* application)
{
    language[0] = 0;
    application[0] = 0;
    FILE* file = os_fopen(path, "rb");
    if (!file) return false;
    char buffer[catalog_read_size + 1];
    bool in_info = false;
    bool line_start = true;
    while (std::fgets(buffer, sizeof buffer, file)) {
        size_t length = std::strlen(buffer);
        bool whole = length > 0 && buffer[length - 1] == '\n';
        // The tail of a line longer than the buffer is not a line of its own.
        bool skip = !line_start;
        // line_start records whether the next fgets begins a new line; a chunk without '\n' leaves
        // it false, so the following chunk is skipped.
        line_start = whole;
        if (skip) continue;
        CatalogLine line = read_catalog_line(buffer);
        if (line.kind == CATALOG_LINE_GROUP) {
            if (in_info) break;
            std::string group(line.name, line.name_end);
            in_info = equal_ignoring_case(group.c_str(), "LanguageInfo");
        } else if (in_info && line.kind == CATALOG_LINE_PAIR) {
            std::string key(line.start, line.key_end);
            if (equal_ignoring_case(key.c_str(), "Language")) {
                copy_info_value(language, line.value, size_t(line.value_end - line.value));
            } else if (equal_ignoring_case(key.c_str(), "Application")) {
                copy_info_value(application, line.value, size_t(line.value_end - line.value));
            }
        }
    }
    std::fclose(file);
    return true;
}

// Accepts a file only when its Language matches the wanted one and its Application is
// "ZD_Compiler", both compared without regard to case. The whole file is then read a second time;
// an empty or unreadable file counts as not loaded.
bool load_catalog_file(const char* path, const char* language)
{
    char file_language[catalog_info_capacity + 1];
    char application[catalog_info_capacity + 1];
    if (!read_catalog_info(path, file_language, application)) return false;
    if (!equal_ignoring_case(file_language, language)) return false;
    if (!equal_ignoring_case(application, "ZD_Compiler")) return false;

    std::string contents;
    if (!os_read_file(path, contents) || contents.empty()) return false;
    char* text = static_cast<char*>(std::malloc(contents.size() + 1));
    std::memcpy(text, contents.data(), contents.size());
    text[contents.size()] = 0;
    // The text is kept because the parsed groups and pairs point into it.
    catalog_owned_texts.push_back(text);
    parse_catalog_text(text);
    return true;
}

// Depth-first search in the order os_list_directory returns entries; the first file that loads
// ends the search, so later matching catalogs are never read.
bool find_catalog_in_directory(const char* folder, const char* language)
{
    std::vector<DirectoryEntry> entries;
    if (!os_list_directory(folder, entries)) return false;
    for (const DirectoryEntry& entry : entries) {
        std::string path = std::string(folder) + "\\" + entry.name;
        if (entry.is_directory) {
            if (find_catalog_in_directory(path.c_str(), language)) return true;
        } else if (!entry.is_link || os_file_exists(path.c_str())) {
            // Linked folders are never entered, so a loop of links ends.
            if (load_catalog_file(path.c_str(), language)) return true;
        }
    }
    return false;
}

int load_catalog()
{
    // Without a language name nothing is loaded, and 0 leaves the English texts in place.
    if (!language_name || !*language_name) return 0;
    // Built before parsing, so the file's [ErrorCodes] pairs join the same group and every key the
    // file lacks still finds its English text.
    build_builtin_group();

    // Each '/' becomes '\\' to match the backslashes joined below, as in
    // catalogs\<language>\compiler.catalog.
    std::string catalogs = home_folder + "catalogs";
    for (char& c : catalogs) {
        if (c == '/') c = '\\';
    }
    std::string path = catalogs + "\\" + language_name + "\\compiler.catalog";
    // The expected file is tried first, and the whole catalogs tree is searched only when it
    // fails.
    if (!load_catalog_file(path.c_str(), language_name) &&
        !find_catalog_in_directory(catalogs.c_str(), language_name)) {
        return 0;
    }

    // For each of the 360 messages, a pair in the "ErrorCodes x64" group takes precedence over the
    // ErrorCodes text, which is itself either the translation or the English fallback.
    CatalogGroup* x64_group = find_catalog_group("ErrorCodes x64");
    for (int n = 1; n <= catalog_message_count; ++n) {
        const char* text = catalog_string(builtin_group_name, n);
        if (x64_group) {
            char key[16];
            std::snprintf(key, sizeof key, "%i", n);
            const char* x64_text = find_pair_value(x64_group->pairs, x64_group->pair_count, key);
            if (x64_text) text = x64_text;
        }
        set_message_text(n, text);
    }
    return 1;
}

void clear_catalog()
{
    // Frees each group and its two pair arrays; the names, keys and values those arrays point to
    // are not freed per pair.
    while (catalog_groups) {
        CatalogGroup* next = catalog_groups->next;
        std::free(catalog_groups->pairs);
        std::free(catalog_groups->builtin_pairs);
        std::free(catalog_groups);
        catalog_groups = next;
    }
    catalog_last_group = nullptr;
    for (char* text : catalog_owned_texts) std::free(text);
    catalog_owned_texts.clear();
    // Every message from 0 to message_table_size - 1 is set back to its English text.
    for (int n = 0; n < message_table_size; ++n) set_message_text(n, english_message_text(n));
}
