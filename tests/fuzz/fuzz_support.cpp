/*
 * Runs the compiler inside the fuzzing process. The code keeps a private temporary folder that is
 * removed at exit, writes each input there, and links the external tools to /bin/true so builds
 * run without them. start_compiler loads the installation's residents and libraries once and
 * aborts if any fail. compile_text then compiles one input per call and calls compiler_reset
 * afterwards. mark_permanent_pool with release_permanent_pool, and forget_libraries_after, roll
 * the permanent pool and the library list back to a saved point, which drops what later work
 * appended.
 */
#include "fuzz_support.h"

#include "driver/compilation_driver.h"
#include "driver/compiler_main.h"
#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "frontend/frontend_globals.h"
#include "frontend/libraries.h"
#include "frontend/residents.h"
#include "platform/platform.h"

namespace fuzz {

namespace {

char output_name[] = "program.exe";

void remove_private_folder()
{
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside the exit handler when the
    // folder is missing or only partly removable.
    std::filesystem::remove_all(private_folder(), ignored);
}

// Stand-ins for the assembler, resource compiler, linkers, librarian and
// C compiler: each succeeds and writes nothing.
void make_tool_stand_ins(const std::string& tools)
{
    std::filesystem::create_directories(tools + "gcc");
    // Link errors are ignored, so links left by an earlier call do not stop the setup.
    for (const char* name : {"FAsm.exe", "porc.exe", "polink", "polink.exe", "polib.exe", "gcc/gcc"}) {
        std::error_code ignored;
        std::filesystem::create_symlink("/bin/true", tools + name, ignored);
    }
    std::string path = tools + "gcc:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

const std::string& private_folder()
{
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string* folder = [] {
        char pattern[] = "/tmp/zd_fuzz_XXXXXX";
        // mkdtemp fills in the X's in place, so pattern then names the new folder; the trailing
        // "/" lets callers append file names directly.
        if (!mkdtemp(pattern)) std::abort();
        auto* made = new std::string(std::string(pattern) + "/");
        // The lambda runs only once for the static, so the handler is registered once, after the
        // folder exists.
        std::atexit(remove_private_folder);
        return made;
    }();
    return *folder;
}

std::string write_input(const char* name, const uint8_t* data, size_t size)
{
    std::string path = private_folder() + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    // An empty input still yields an empty file.
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

void start_compiler(const BackendHooks* hooks, bool with_residents)
{
    install_backend(hooks);
    compiler_init();
    home_folder = std::string(ZANDREL_HOME) + "/";
    quiet_mode = 1;
    // The loading of compiler_main.
    if (with_residents) scan_library_folder("Residents\\", 2, 0);
    scan_library_folder("ZandLibraries\\Windows\\", 1, 0);
    resolve_resident_structure_refs();
    scan_library_folder("ZandLibraries\\", 0, 0);
    scan_library_folder("ZandLibraries\\UserLibraries\\", 0, 0);
    if (error_number) {
        std::fprintf(stderr, "fuzz: the installation in %s does not load: %s\n", ZANDREL_HOME, error_message);
        std::abort();
    }
    tools_folder = private_folder() + "tools/";
    make_tool_stand_ins(tools_folder);
    // Relative names, output_name among them, resolve inside the private folder.
    os_set_current_folder(private_folder().c_str());
    compiler_reset();
}

void compile_text(const uint8_t* data, size_t size, bool check_only)
{
    std::string path = write_input("main.zd", data, size);
    current_folder = current_folder_short = private_folder();
    // Points into the local string path, so it is set back to nullptr before the function returns.
    source_file = path.data();
    output_file = output_name;
    check_syntax_only = check_only ? 1 : 0;
    load_source_file(path.c_str());
    // compile_program runs only when loading the source set no error.
    if (!error_number) {
        main_source_folder = private_folder();
        compile_program(path.c_str());
    }
    compiler_reset();
    source_file = nullptr;
    output_file = nullptr;
    check_syntax_only = 0;
    os_set_current_folder(private_folder().c_str());
}

PoolMark mark_permanent_pool()
{
    // The last block, the block in use and its fill level; a release deletes every block appended
    // after that last block.
    return {permanent_pool.blocks->last, permanent_pool.current_block, permanent_pool.used};
}

void release_permanent_pool(const PoolMark& mark)
{
    CursorList* blocks = permanent_pool.blocks;
    // Also stops on an empty list, should the marked block be gone.
    while (blocks->last && blocks->last != mark.last_block) {
        blocks->current = blocks->last;
        list_delete_current(blocks);
    }
    blocks->current = blocks->last;
    permanent_pool.current_block = mark.current_block;
    permanent_pool.used = mark.used;
}

void forget_libraries_after(ListNode* known)
{
    for (;;) {
        ListNode* node = library_list->last;
        // Libraries after known are removed newest first; a null known removes them all.
        if (!node || node == known) break;
        LibraryRecord* library = reinterpret_cast<LibraryRecord*>(node);
        ListNode* command_node = library_command_list->first;
        // next is read first because the current node is deleted; each command is unlinked from
        // the hash before deletion so lookups never reach it.
        while (command_node) {
            ListNode* next = command_node->next;
            LibraryCommand* command = reinterpret_cast<LibraryCommand*>(command_node);
            if (command->library == library) {
                hash_unlink(library_command_hash, &command->entry);
                library_command_list->current = command_node;
                list_delete_current(library_command_list);
            }
            command_node = next;
        }
        if (library->unpacked_data) os_heap_free(permanent_heap, library->unpacked_data);
        if (library->file_data) os_heap_free(permanent_heap, library->file_data);
        library_list->current = node;
        list_delete_current(library_list);
    }
    // Both cursors are left on the last remaining node.
    library_list->current = library_list->last;
    library_command_list->current = library_command_list->last;
}

}  // namespace fuzz
