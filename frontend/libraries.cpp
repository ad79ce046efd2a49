// Library loading: the folder scans at start-up, the reader of library files,
// the library-command table, use marks and the object files for the linker.
#include "frontend/libraries.h"

#include "core/core_globals.h"
#include "forge/library_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/residents.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

// Each loaded LibraryRecord is appended here, so the list is in load order. The three
// loaded_*_names lists hold, for each kind of file, the file names already read, so a name met
// again in a later folder scan is passed by.
CursorList* library_list = nullptr;
CursorList* library_command_list = nullptr;
// Keyed by command name. It holds every library command but only one compiler function, Subsystem,
// so find_library_command does not find the other compiler functions.
HashTable* library_command_hash = nullptr;
// Slots pointing at the libraries to link. mark_library_dependencies fills it in visiting order,
// and select_runtime_libraries turns each slot into a LinkLibrary.
CursorList* used_library_list = nullptr;
CursorList* loaded_library_names = nullptr;
CursorList* loaded_import_names = nullptr;
CursorList* loaded_resident_names = nullptr;

namespace {

// Largest object data a compressed library may unpack to.
constexpr uint64_t max_unpacked_size = 1ull << 30;

// List nodes are cast straight to NameSlot*, so `link` must stay the first member.
struct NameSlot {
    ListNode link;
    char* name;
};

// Cast from ListNode* as well, so `link` must stay first.
struct LibraryPointerSlot {
    ListNode link;
    LibraryRecord* library;
};

// parameter_count also sets the command's stack room, at 8 bytes per parameter.
struct CompilerFunction {
    const char* name;
    int8_t parameter_count;
    uint32_t flags;
    const char* help;
};

// Entered first into the command list, in this order; only Subsystem is hashed.
const CompilerFunction compiler_functions[] = {
    {"Bool", 1, 128, "(Expression) - Test the expression and return #True or #False."},
    {"Defined", 2, 0, "(Name, Type) - Returns 1 if the object is defined, or 0 if not."},
    {"OffsetOf", 2, 0, "(Structure\\Field) - Returns the offset of the specified structure field."},
    {"SizeOf", 1, 0, "(Structure) - Returns the size of the given structure."},
    {"TypeOf", 1, 0, "(Object) - Returns the type of the given object."},
    {"Subsystem", 1, 0, "(Name) - Check if a subsystem is in use."},
};

char fold_case(char c)
{
    // Only ASCII 'A'..'Z' change; every other byte, including those above 127, passes unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte order after folding ASCII letters to lower case.
int compare_names(const char* a, const char* b)
{
    // The loop stops at the first differing byte, or when both names reach NUL together. A prefix
    // compares smaller because its NUL is less than any other byte: "ab" against "ABC" compares 0
    // with 'c' and gives -1.
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(fold_case(*a));
        unsigned char y = static_cast<unsigned char>(fold_case(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// A linear scan that ignores ASCII case, so "Chr" matches "chr".
bool name_list_contains(CursorList* list, const char* name)
{
    for (ListNode* node = list->first; node; node = node->next)
        if (compare_names(reinterpret_cast<NameSlot*>(node)->name, name) == 0) return true;
    return false;
}

void name_list_add(CursorList* list, const char* name)
{
    // list_add places the new node after `current`; pointing `current` at the last node appends.
    list->current = list->last;
    NameSlot* slot = static_cast<NameSlot*>(list_add(list));
    // The name is copied into the permanent pool because callers pass text that does not last,
    // such as entry.name from a directory listing.
    slot->name = permanent_pool_strdup(name);
}

template <typename Record>
Record* add_zeroed(CursorList* list)
{
    // Only the bytes after the ListNode header are cleared, so the links that list_add just set
    // stay intact. Record must begin with a ListNode.
    Record* record = static_cast<Record*>(list_add(list));
    std::memset(reinterpret_cast<char*>(record) + sizeof(ListNode), 0, sizeof(Record) - sizeof(ListNode));
    return record;
}

uint32_t load_u32(const uint8_t* p)
{
    // Little-endian whatever the host: the bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store_u32(uint8_t* p, uint32_t value)
{
    // The inverse of load_u32: it writes the low byte first.
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A reader over [position, end) whose reads fail instead of passing the end.
struct ByteCursor {
    // Once `failed` is set it stays set and every later read fails, so a chain of reads can be
    // checked once at its end.
    uint8_t* position;
    uint8_t* end;
    bool failed;
};

bool read_u8(ByteCursor& cursor, uint8_t& value)
{
    // Sets `failed` and returns false in one expression; `value` is left untouched.
    if (cursor.failed || cursor.position >= cursor.end) return !(cursor.failed = true);
    value = *cursor.position++;
    return true;
}

bool read_u32(ByteCursor& cursor, uint32_t& value)
{
    // The remaining length is checked before the four bytes are read, so a cursor with three bytes
    // left fails instead of reading past `end`.
    if (cursor.failed || cursor.end - cursor.position < 4) return !(cursor.failed = true);
    value = load_u32(cursor.position);
    cursor.position += 4;
    return true;
}

bool skip_bytes(ByteCursor& cursor, size_t count)
{
    // The cast is sound because `position` never passes `end`.
    if (cursor.failed || static_cast<size_t>(cursor.end - cursor.position) < count) return !(cursor.failed = true);
    cursor.position += count;
    return true;
}

// A NUL-terminated text that ends inside the cursor's range.
bool read_text(ByteCursor& cursor, char*& text)
{
    if (cursor.failed) return false;
    // The NUL is searched for only up to `end`, so a text that runs off the range fails rather
    // than spilling into the bytes that follow.
    void* nul = std::memchr(cursor.position, 0, static_cast<size_t>(cursor.end - cursor.position));
    if (!nul) return !(cursor.failed = true);
    // The text is not copied; it points into the buffer and lives only as long as that buffer.
    text = reinterpret_cast<char*>(cursor.position);
    cursor.position = static_cast<uint8_t*>(nul) + 1;
    return true;
}

// The texts lie back to back; only the first is returned, and later ones are reached by stepping
// past each NUL. With a count of 0, `first` stays nullptr and the call succeeds.
bool read_texts(ByteCursor& cursor, uint8_t count, char*& first)
{
    first = nullptr;
    for (int i = 0; i < count; i++) {
        char* text;
        if (!read_text(cursor, text)) return false;
        if (i == 0) first = text;
    }
    return true;
}

// The library name becomes a file name in the work folder.
bool is_plain_file_name(const char* name)
{
    // Rejects an empty name, "." and "..", plus any name with '/', '\\' or ':', so the name cannot
    // point to another folder or a drive.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') return false;
    return true;
}

// Type code of a parameter byte of a command record.
uint8_t translate_parameter_code(uint8_t code)
{
    // 0x08 and 0x10 both map to TYPE_LIST. Any byte not listed maps to TYPE_INTEGER.
    // library_parse_command stores the result over the original byte.
    switch (code) {
    case 0x08:
    case 0x10: return TYPE_LIST;
    case 0x20: return TYPE_ARRAY;
    case '@': return TYPE_STRING;
    case 'A': return TYPE_FLOAT;
    case 'B': return PARAMETER_ANY;
    case 'C': return TYPE_DOUBLE;
    case 'D': return TYPE_QUAD;
    case 'E': return TYPE_MAP;
    case 'F': return TYPE_STRUCTURE;
    case 'G': return PARAMETER_ARRAY_THEN_MAP;
    case 'H': return PARAMETER_MAP_THEN_MAP;
    case 'I': return PARAMETER_LIST_THEN_MAP;
    case 'J': return PARAMETER_STRUCTURE_POINTER;
    case 'K': return PARAMETER_ARRAY_ELEMENT_MAP;
    case 'L': return PARAMETER_MAP_ELEMENT_MAP;
    case 'M': return PARAMETER_LIST_ELEMENT_MAP;
    case 'N': return PARAMETER_STRUCTURE_MAP;
    case 'O': return PARAMETER_STRUCTURE_DESCRIPTOR;
    default: return TYPE_INTEGER;
    }
}

// The text after the last separator.
std::string file_part(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    const char* other = std::strrchr(path, '/');
    // Takes whichever separator comes last: "a/b\\c.lib" gives "c.lib" and "x\\y/z" gives "z".
    // With no separator, the whole path is kept.
    if (!slash || (other && other > slash)) slash = other;
    return slash ? std::string(slash + 1) : std::string(path);
}

void record_unreadable(const char* path)
{
    // Only the file part goes into the message, not the folder.
    set_error_format(ERROR_LIBRARY_NOT_LOADED, file_part(path).c_str());
}

// Chunk head at `offset`: 0 when no chunk starts there (end of file or other
// bytes), 1 with its type and size, -1 when a 'ZAND' head is cut short (also
// inside its tag).
int read_chunk_head(const uint8_t* data, uint64_t size, uint64_t offset, uint32_t& type, uint32_t& chunk_size)
{
    if (offset >= size) return 0;
    uint8_t tag[4];
    // The tag is laid out in file byte order so that memcmp can match it against the data.
    store_u32(tag, LIBRARY_TAG_ZAND);
    uint64_t left = size - offset;
    // When fewer than 4 bytes remain, only those bytes are compared, so a tail that matches the
    // start of the tag counts as a cut head and yields -1 below.
    if (std::memcmp(data + offset, tag, left < 4 ? left : 4) != 0) return 0;
    // A head holds the tag, the chunk size at +4 and the type at +8.
    if (left < LIBRARY_CHUNK_HEAD_SIZE) return -1;
    chunk_size = load_u32(data + offset + 4);
    type = load_u32(data + offset + 8);
    return 1;
}

// Everything of a library file found before it is committed to the tables.
struct ParsedLibrary {
    // Its pointers lead into the file buffer or into unpacked_data; nothing is copied, which is
    // why library_load_file keeps the buffer in file_data.
    uint8_t format_version;
    uint32_t options;
    uint32_t unpacked_size;
    char* name;
    uint8_t language;
    uint8_t link_library_count;
    char* link_libraries;
    uint8_t object_type;
    char* help_line;
    uint8_t dependency_count;
    char* dependencies;
    uint8_t* commands;        // first command record
    uint8_t* header_end;
    uint8_t* object_data;
    uint32_t object_size;
    uint8_t* unpacked_data;
    uint8_t* debugger_data;
    uint32_t debugger_size;
};

// Checks the header chunk: every field, count, text and command record must
// end inside it.
bool parse_library_header(uint8_t* data, uint64_t size, ParsedLibrary& parsed)
{
    // The stored header size counts the bytes after the chunk head. The sum is taken in 64 bits,
    // so a huge stored value cannot wrap past the size check.
    uint64_t header_end = uint64_t(LIBRARY_CHUNK_HEAD_SIZE) + load_u32(data + LIBRARY_OFFSET_HEADER_SIZE);
    if (header_end > size) return false;
    // The cursor is bounded by the header end, so every field must end inside the header chunk.
    ByteCursor cursor{data + LIBRARY_CHUNK_HEAD_SIZE, data + header_end, false};
    // The reads run without checks in between; the sticky `failed` flag is tested once after the
    // last text.
    read_u32(cursor, parsed.options);
    parsed.unpacked_size = 0;
    // Only format 4 carries the unpacked size; format 3 keeps 0.
    if (parsed.format_version == 4) read_u32(cursor, parsed.unpacked_size);
    read_text(cursor, parsed.name);
    read_u8(cursor, parsed.language);
    read_u8(cursor, parsed.link_library_count);
    read_texts(cursor, parsed.link_library_count, parsed.link_libraries);
    read_u8(cursor, parsed.object_type);
    read_text(cursor, parsed.help_line);
    read_u8(cursor, parsed.dependency_count);
    read_texts(cursor, parsed.dependency_count, parsed.dependencies);
    if (cursor.failed || !is_plain_file_name(parsed.name)) return false;

    // Command records start right after the fixed fields and run to the header end.
    parsed.commands = cursor.position;
    parsed.header_end = cursor.end;
    // This pass walks every command record in the layout library_parse_command reads later: name,
    // signed count, that many code bytes, 4-byte flags and help text. Passing it lets that
    // function read without bounds checks.
    while (cursor.position < cursor.end) {
        char* text;
        uint8_t count = 0;
        uint32_t flags;
        read_text(cursor, text);
        read_u8(cursor, count);
        // The count is signed, so a byte of 128 or more reads as negative and skips no code bytes,
        // matching library_parse_command.
        if (static_cast<int8_t>(count) > 0) skip_bytes(cursor, count);
        read_u32(cursor, flags);
        read_text(cursor, text);
        if (cursor.failed) return false;
    }
    return true;
}

// Finds DAT1 and DBG1 after the header chunk; unpacks or unscrambles the
// object data. Records its own error and returns false on failure.
bool parse_library_chunks(uint8_t* data, uint64_t size, ParsedLibrary& parsed, const char* path)
{
    // The first chunk after the header chunk.
    uint64_t offset = parsed.header_end - data;
    uint32_t type = 0;
    uint32_t chunk_size = 0;
    int head = read_chunk_head(data, size, offset, type, chunk_size);
    // A cut head fails the load. A head of 0 means no DAT1 chunk, and the DBG1 test below then
    // finds nothing too.
    if (head < 0) return false;
    if (head > 0 && type == LIBRARY_TAG_DAT1) {
        uint64_t step = chunk_size;
        // Format 3 rounds the chunk length up to a multiple of 4: a size of 10 steps over 12
        // bytes.
        if (parsed.format_version == 3) step = (step + 3) & ~uint64_t(3);
        // read_chunk_head returned 1, so at least a head's bytes remain and the subtraction cannot
        // wrap; the whole rounded chunk must fit in the file.
        if (size - offset - LIBRARY_CHUNK_HEAD_SIZE < step) return false;
        uint8_t* chunk = data + offset + LIBRARY_CHUNK_HEAD_SIZE;
        parsed.object_data = chunk;
        parsed.object_size = chunk_size;
        if (parsed.format_version == 3) {
            // Format 3 data is transformed in place, one 4-byte word at a time. The key starts at
            // LIBRARY_LIB3_KEY_START and grows by chunk_size after each word. This changes the
            // file buffer itself.
            uint32_t key = LIBRARY_LIB3_KEY_START;
            for (uint64_t i = 0; i < step; i += 4) {
                store_u32(chunk + i, ~load_u32(chunk + i) - key);
                key += chunk_size;
            }
            // Compressed format 3 data is refused with its own error. parse_library_chunks returns
            // false, and the caller then keeps that error.
            if (parsed.options & LIBRARY_OPTION_COMPRESSED) {
                set_error_format(ERROR_COMPRESSED_LIBRARY, file_part(path).c_str());
                return false;
            }
        } else if (parsed.options & LIBRARY_OPTION_COMPRESSED) {
            // The declared size must be non-zero and at most max_unpacked_size (1 GiB) before
            // anything is allocated.
            if (parsed.unpacked_size == 0 || parsed.unpacked_size > max_unpacked_size) return false;
            uint8_t* unpacked = static_cast<uint8_t*>(os_heap_alloc(permanent_heap, parsed.unpacked_size));
            uLongf unpacked_size = parsed.unpacked_size;
            // The load fails on a zlib error, or when the output is not exactly the declared size.
            if (uncompress(unpacked, &unpacked_size, chunk, chunk_size) != Z_OK || unpacked_size != parsed.unpacked_size) {
                os_heap_free(permanent_heap, unpacked);
                return false;
            }
            // object_data now points at the unpacked copy; the file buffer is kept as well.
            parsed.unpacked_data = unpacked;
            parsed.object_data = unpacked;
            parsed.object_size = parsed.unpacked_size;
        }
        // The next chunk starts after this chunk's head and its rounded length.
        offset += LIBRARY_CHUNK_HEAD_SIZE + step;
        head = read_chunk_head(data, size, offset, type, chunk_size);
        if (head < 0) return false;
    }
    // DBG1 may follow DAT1 or stand first. Any other chunk, or none at all, ends the search
    // without error.
    if (head > 0 && type == LIBRARY_TAG_DBG1) {
        if (size - offset - LIBRARY_CHUNK_HEAD_SIZE < chunk_size) return false;
        parsed.debugger_data = data + offset + LIBRARY_CHUNK_HEAD_SIZE;
        parsed.debugger_size = chunk_size;
    }
    return true;
}

// Runs after every folder scan, so "Chr" gets the flag whichever scan loaded it, unless its flags
// hide it.
void mark_chr_command()
{
    LibraryCommand* chr = find_library_command("Chr");
    if (chr && !(chr->flags & command_hidden_flags)) chr->second_flags |= command_second_chr;
}

}  // namespace

// Must run before any loader; until then find_library_command and find_library return nullptr.
void init_libraries()
{
    library_list = create_list(sizeof(LibraryRecord), 1);
    library_command_list = create_list(sizeof(LibraryCommand), 1);
    library_command_hash = create_hash_table(sizeof(LibraryCommand), hash_flag_permanent);
    used_library_list = create_list(sizeof(LibraryPointerSlot), 1);
    loaded_library_names = create_list(sizeof(NameSlot), 1);
    loaded_import_names = create_list(sizeof(NameSlot), 1);
    loaded_resident_names = create_list(sizeof(NameSlot), 1);

    // Compiler functions go in first, in table order, at the list's start. Only Subsystem is
    // hashed.
    for (const CompilerFunction& function : compiler_functions) {
        LibraryCommand* command = add_zeroed<LibraryCommand>(library_command_list);
        command->entry.key = function.name;
        command->parameter_count = function.parameter_count;
        command->flags = function.flags;
        // 8 bytes per parameter: OffsetOf, with 2 parameters, gets 16.
        command->stack_bytes = 8 * function.parameter_count;
        command->help = const_cast<char*>(function.help);
        if (std::strcmp(function.name, "Subsystem") == 0) {
            // reset_usage_marks zeroes only positive counts, so this -1 survives every reset.
            command->use_count = -1;
            hash_insert_command(library_command_hash, &command->entry);
        }
    }
}

// Returns nullptr before init_libraries has created the hash.
LibraryCommand* find_library_command(const char* name)
{
    if (!library_command_hash) return nullptr;
    return reinterpret_cast<LibraryCommand*>(hash_find(library_command_hash, name));
}

// A case-insensitive linear search; the first match in load order wins.
LibraryRecord* find_library(const char* name)
{
    if (!library_list) return nullptr;
    for (ListNode* node = library_list->first; node; node = node->next) {
        LibraryRecord* library = reinterpret_cast<LibraryRecord*>(node);
        if (compare_names(library->name, name) == 0) return library;
    }
    return nullptr;
}

// The record must already have passed parse_library_header, because nothing here checks bounds.
// The name, codes and help text stay in the file buffer.
LibraryCommand* library_parse_command(LibraryRecord* library, uint8_t** cursor)
{
    uint8_t* p = *cursor;
    char* name = reinterpret_cast<char*>(p);
    p += std::strlen(name) + 1;
    // A negative count yields no code bytes and 0 stack bytes.
    int8_t count = static_cast<int8_t>(*p++);
    uint8_t* codes = p;
    for (int i = 0; i < count; i++) codes[i] = translate_parameter_code(codes[i]);
    if (count > 0) p += count;
    uint32_t flags = load_u32(p);
    p += 4;
    char* help = reinterpret_cast<char*>(p);
    p += std::strlen(help) + 1;
    *cursor = p;

    // A name already taken: by a hashed command, or by a compiler function
    // that the hash does not hold.
    const char* other_owner = nullptr;
    // A clash records ERROR_DUPLICATED_LIBRARY_COMMAND, but the command is still added. The loop
    // in library_load_file stops after it because error_number is now set.
    if (LibraryCommand* other = find_library_command(name))
        other_owner = other->library ? other->library->name : compiler_function_owner;
    // Compiler functions missing from the hash are found by scanning the table itself.
    for (const CompilerFunction& function : compiler_functions)
        if (!other_owner && compare_names(function.name, name) == 0) other_owner = compiler_function_owner;
    if (other_owner) set_error_format(ERROR_DUPLICATED_LIBRARY_COMMAND, name, library->name, other_owner);

    // Before the first entry whose name is not smaller, or at the end.
    ListNode* before = nullptr;
    // Finds the first entry that does not compare smaller. For a new "Delay": Bool and Defined
    // compare smaller ('f' < 'l'), while OffsetOf does not, so Delay goes between Defined and
    // OffsetOf.
    for (ListNode* node = library_command_list->first; node; node = node->next) {
        if (compare_names(command_name(reinterpret_cast<LibraryCommand*>(node)), name) >= 0) {
            before = node;
            break;
        }
    }
    // Aiming `current` at the node before `before` puts the new node right ahead of it. With no
    // such entry, the node is appended.
    library_command_list->current = before ? before->previous : library_command_list->last;
    LibraryCommand* command = add_zeroed<LibraryCommand>(library_command_list);

    // The key points into the file buffer and is not copied.
    command->entry.key = name;
    hash_insert_command(library_command_hash, &command->entry);
    command->library = library;
    command->parameter_count = count;
    command->parameter_codes = codes;
    command->stack_bytes = count > 0 ? 8 * count : 0;
    command->flags = flags;
    command->help = help;
    // Init and end functions get a use count of -1, which reset_usage_marks never clears.
    if (flags & LIBRARY_FLAG_INITFUNCTION) {
        library->init_command = command;
        command->use_count = -1;
    }
    if (flags & LIBRARY_FLAG_ENDFUNCTION) {
        library->end_command = command;
        command->use_count = -1;
    }
    // String-returning commands take 8 more bytes: 2 parameters with LIBRARY_FLAG_STRING give 24.
    if (flags & LIBRARY_FLAG_STRING) command->stack_bytes += 8;
    return command;
}

void library_load_file(const char* path)
{
    // Open, size and read failures record ERROR_LIBRARY_NOT_LOADED with the file name. A file
    // without the tag is passed by silently. A wrong type gives ERROR_LIBRARY_TOO_OLD.
    FILE* file = os_fopen(path, "rb");
    if (!file) {
        record_unreadable(path);
        return;
    }
    long file_size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) file_size = std::ftell(file);
    if (file_size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        record_unreadable(path);
        return;
    }
    uint64_t size = static_cast<uint64_t>(file_size);
    uint8_t* data = static_cast<uint8_t*>(os_heap_alloc(permanent_heap, size + 8, true));
    bool read = std::fread(data, 1, size, file) == size;
    std::fclose(file);
    if (!read) {
        os_heap_free(permanent_heap, data);
        record_unreadable(path);
        return;
    }

    // A file that does not start with the tag is not a library; it is dropped without an error, so
    // other files can sit in a library folder.
    if (size < 4 || load_u32(data) != LIBRARY_TAG_ZAND) {
        os_heap_free(permanent_heap, data);
        return;
    }
    // The tag is present but the head is cut short, so the file is reported as unreadable.
    if (size < LIBRARY_CHUNK_HEAD_SIZE) {
        os_heap_free(permanent_heap, data);
        record_unreadable(path);
        return;
    }
    uint32_t type = load_u32(data + 8);
    // Only LIB4 and LIB3 headers are read; format_version below follows from which one was found.
    if (type != LIBRARY_TAG_LIB4 && type != LIBRARY_TAG_LIB3) {
        os_heap_free(permanent_heap, data);
        set_error_format(ERROR_LIBRARY_TOO_OLD, file_part(path).c_str());
        return;
    }

    ParsedLibrary parsed{};
    parsed.format_version = type == LIBRARY_TAG_LIB4 ? 4 : 3;
    // parse_library_chunks can record its own error; comparing against this value sets the generic
    // error only when no new error was set.
    int32_t error_before = error_number;
    if (!parse_library_header(data, size, parsed) || !parse_library_chunks(data, size, parsed, path)) {
        if (parsed.unpacked_data) os_heap_free(permanent_heap, parsed.unpacked_data);
        os_heap_free(permanent_heap, data);
        // The buffers are freed above before any error is reported.
        if (error_number == error_before) record_unreadable(path);
        return;
    }

    // Appends, so library_list stays in load order.
    library_list->current = library_list->last;
    LibraryRecord* library = add_zeroed<LibraryRecord>(library_list);
    library->name = parsed.name;
    library->format_version = parsed.format_version;
    library->language = parsed.language;
    library->link_library_count = parsed.link_library_count;
    library->link_libraries = parsed.link_libraries;
    library->object_type = parsed.object_type;
    library->help_line = parsed.help_line;
    library->dependency_count = parsed.dependency_count;
    library->dependencies = parsed.dependencies;
    library->object_data = parsed.object_data;
    library->object_size = parsed.object_size;
    library->debugger_data = parsed.debugger_data;
    library->debugger_size = parsed.debugger_size;
    // The name, texts, command keys and object data all point into this buffer, so it must live as
    // long as the record.
    library->file_data = data;
    library->unpacked_data = parsed.unpacked_data;
    if (library->dependencies)
        for (char* c = library->dependencies; *c; c++)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');

    // Case-insensitive, so any spelling of "DebuggerFunctions" marks all of its commands.
    bool debugger_library = compare_names(library->name, "debuggerfunctions") == 0;
    uint8_t* cursor = parsed.commands;
    // Reading stops at the header end, or as soon as any error is set, such as a duplicated
    // command. Later records stay unloaded, and command_count counts only the commands added.
    while (cursor < parsed.header_end && !error_number) {
        LibraryCommand* command = library_parse_command(library, &cursor);
        library->command_count++;
        if (debugger_library) command->second_flags |= command_second_debugger_library;
    }
}

// kind 0 reads library files, 1 import files, and any other value residents. The folder is
// relative to home_folder, with '/' turned into '\\'. A missing folder records an error only when
// error_number_if_missing is non-zero.
void scan_library_folder(const char* folder, int kind, int error_number_if_missing)
{
    std::string relative = folder;
    for (char& c : relative)
        if (c == '/') c = '\\';
    std::string full = home_folder + relative;
    std::vector<DirectoryEntry> entries;
    if (!os_list_directory(full.c_str(), entries)) {
        if (error_number_if_missing) set_error(error_number_if_missing);
        return;
    }
    // Adds a separator only when the folder does not already end in one.
    if (!full.empty() && !os_is_separator(full.back())) full += '\\';
    for (const DirectoryEntry& entry : entries) {
        if (entry.is_directory) continue;
        std::string path = full + entry.name;
        // Only files are read: a dangling link, a link to a folder, a pipe
        // (which would wait for a writer for ever) or a device is passed by.
        if (!os_file_exists(path.c_str())) continue;
        const char* name = entry.name.c_str();
        if (kind == 0) {
            // The name is recorded before loading, so a file met in an earlier folder, even one
            // that failed to load, blocks any later file of that name of the same kind.
            if (name_list_contains(loaded_library_names, name)) continue;
            name_list_add(loaded_library_names, name);
            library_load_file(path.c_str());
        } else if (kind == 1) {
            if (name_list_contains(loaded_import_names, name)) continue;
            name_list_add(loaded_import_names, name);
            import_library_file_read(path.c_str());
        } else {
            // A resident whose file name equals ignored_resident (ignoring case) is never loaded.
            if (ignored_resident && compare_names(ignored_resident, name) == 0) continue;
            if (name_list_contains(loaded_resident_names, name)) continue;
            name_list_add(loaded_resident_names, name);
            load_resident(path.c_str());
        }
    }
    // Runs after every scan so the flag reaches a Chr loaded by this scan.
    mark_chr_command();
}

// Each subsystem gets four scans in this order: libraries, user libraries, imports, residents. A
// file name already loaded for that kind is not read again from these folders.
void load_subsystems()
{
    for (ListNode* node = subsystem_list ? subsystem_list->first : nullptr; node; node = node->next) {
        // The name pointer is stored right after the list node.
        const char* name = *reinterpret_cast<char**>(node + 1);
        std::string folder = std::string("Subsystems\\") + name;
        for (char& c : folder)
            if (c == '/') c = '\\';
        if (!os_directory_exists((home_folder + folder).c_str())) {
            // In standby mode, a missing subsystem prints a tab-separated line to stdout and ends
            // the process with status 1. Otherwise the error is recorded and the next subsystem is
            // tried.
            if (standby_mode) {
                std::printf("ERROR\tSUBSYSTEM\t%s\n", name);
                std::fflush(stdout);
                std::exit(1);
            }
            set_error_format(ERROR_SUBSYSTEM_NOT_LOADED, name);
            continue;
        }
        console_print("Loading '%s' subsystem\n", name);
        scan_library_folder((folder + "\\ZandLibraries\\").c_str(), 0, 0);
        scan_library_folder((folder + "\\ZandLibraries\\UserLibraries\\").c_str(), 0, 0);
        scan_library_folder((folder + "\\ZandLibraries\\Windows\\").c_str(), 1, 0);
        scan_library_folder((folder + "\\Residents\\").c_str(), 2, 0);
    }
    // Runs once, after every subsystem's residents are loaded.
    resolve_resident_structure_refs();
}

// Clears the per-compilation marks; returns early before init_libraries.
void reset_usage_marks()
{
    if (!library_list) return;
    for (ListNode* node = library_list->first; node; node = node->next) {
        reinterpret_cast<LibraryRecord*>(node)->used = 0;
        reinterpret_cast<LibraryRecord*>(node)->visited = 0;
    }
    for (ListNode* node = library_command_list->first; node; node = node->next) {
        LibraryCommand* command = reinterpret_cast<LibraryCommand*>(node);
        // Only positive counts are reset, so the -1 of init, end and Subsystem commands stays.
        if (command->use_count > 0) command->use_count = 0;
        command->second_flags &= ~command_second_per_compilation;
    }
    list_clear(used_library_list);
}

// Unknown or hidden commands are ignored.
void mark_command_used(const char* name)
{
    LibraryCommand* command = find_library_command(name);
    if (!command || (command->flags & command_hidden_flags)) return;
    command->use_count++;
    // The count still rises when no_output_depth is non-zero; only the library's used mark is held
    // back.
    if (command->library && !no_output_depth) command->library->used = 1;
}

void mark_library_used(const char* name)
{
    if (LibraryRecord* library = find_library(name)) library->used = 1;
}

// Depth-first walk that adds each library to used_library_list before its dependencies.
void mark_library_dependencies(LibraryRecord* library)
{
    // Setting `visited` before recursing ends cycles: with A needing B and B needing A, the list
    // becomes A, B, and the walk stops.
    library->visited = 1;
    used_library_list->current = used_library_list->last;
    static_cast<LibraryPointerSlot*>(list_add(used_library_list))->library = library;
    const char* dependency = library->dependencies;
    // Steps past each NUL to the next dependency name.
    for (int i = 0; i < library->dependency_count; i++, dependency += std::strlen(dependency) + 1) {
        LibraryRecord* needed = find_library(dependency);
        if (!needed) {
            set_error_format(ERROR_LIBRARY_MISSING, dependency, library->name);
            current_line = -1;
            continue;
        }
        needed->used = 1;
        if (!needed->visited) mark_library_dependencies(needed);
    }
}

const ProcessorVariant processor_variants[4] = {
    {"_MMX", LIBRARY_FLAG_MMX}, {"_3DNOW", LIBRARY_FLAG_3DNOW}, {"_SSE", LIBRARY_FLAG_SSE}, {"_SSE2", LIBRARY_FLAG_SSE2}};

// Counts only processor-flagged commands that are not left out, whose library is used and whose
// use count is non-zero; a count of -1 passes as well.
bool command_in_dynamic_table(const LibraryCommand* command)
{
    if (command->flags & LIBRARY_FLAG_LEFT_OUT) return false;
    if (command->use_count == 0 || !command->library || !command->library->used) return false;
    return (command->flags & LIBRARY_FLAG_PROCESSOR) != 0;
}

const char* get_routine_suffix(const LibraryCommand* command)
{
    // A static buffer, so each call overwrites the last result. The longest result,
    // "_THREAD_PARALLEL_PURIFIER", is 25 characters plus NUL and fits.
    static char suffix[32];
    suffix[0] = 0;
    if (thread_safe && (command->flags & LIBRARY_FLAG_THREAD)) std::strcat(suffix, "_THREAD");
    if (parallel_enabled && (command->flags & LIBRARY_FLAG_PARALLEL)) std::strcat(suffix, "_PARALLEL");
    if (purifier_enabled && (command->flags & LIBRARY_FLAG_PURIFIER)) std::strcat(suffix, "_PURIFIER");
    return suffix;
}

const char* processor_suffix(const LibraryCommand* command)
{
    // At most one processor suffix, and only when the command carries the flag for the current
    // mode.
    switch (cpu_mode) {
    case cpu_mode_mmx: return (command->flags & LIBRARY_FLAG_MMX) ? "_MMX" : "";
    case cpu_mode_3dnow: return (command->flags & LIBRARY_FLAG_3DNOW) ? "_3DNOW" : "";
    case cpu_mode_sse: return (command->flags & LIBRARY_FLAG_SSE) ? "_SSE" : "";
    case cpu_mode_sse2: return (command->flags & LIBRARY_FLAG_SSE2) ? "_SSE2" : "";
    default: return "";
    }
}

// Run after usage marking. Entries are appended to link_library_list, which is not cleared here.
void select_runtime_libraries()
{
    if (!library_list) return;
    for (ListNode* node = library_list->first; node; node = node->next)
        reinterpret_cast<LibraryRecord*>(node)->visited = 0;
    // With the debugger on, these libraries are linked whatever the source uses.
    if (debugger_enabled) {
        for (const char* name : {"Array", "Date", "Memory", "String", "StringExtension", "Map", "Network", "CipherMD5"})
            mark_library_used(name);
    }
    if (parallel_enabled) mark_library_used("Parallel");
    list_clear(used_library_list);
    for (ListNode* node = library_list->first; node; node = node->next) {
        LibraryRecord* library = reinterpret_cast<LibraryRecord*>(node);
        if (library->used && !library->visited) mark_library_dependencies(library);
    }
    // Libraries appear in the order the dependency walk added them.
    for (ListNode* node = used_library_list->first; node; node = node->next) {
        const LibraryRecord* library = reinterpret_cast<LibraryPointerSlot*>(node)->library;
        LinkLibrary link{};
        link.name = library->name;
        link.object_data = library->object_data;
        link.object_size = library->object_size;
        // Without a DBG1 chunk, the object data serves as the debug data too.
        link.debug_data = library->debugger_data ? library->debugger_data : library->object_data;
        link.debug_size = library->debugger_data ? library->debugger_size : library->object_size;
        link.system_names = library->link_libraries;
        link.system_name_count = library->link_library_count;
        link.uses_object_manager = library->object_type == LIBRARY_OBJECT_OBJ;
        link_library_list.push_back(link);
    }
}
