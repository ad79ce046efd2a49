/*
 * Writes the C text for the library commands the program uses into the current output buffer
 * through emit_line. For each used command it writes a prototype, or for virtual commands a
 * pointer typedef plus an extern, with processor-variant and _DEBUG forms as the flags and CPU
 * mode require. In the dynamic CPU mode it also writes static pointers zdf_<name> and a
 * zd_dynamicfunctions routine that sets them from SYS_ProcessorFeatures bits.
 * c_emit_library_externs may raise the FreeList and FreeMap use counts, which the pointer and
 * jump-table writers read afterwards.
 */
#include "backend_c/c_program_libraries.h"

#include <cstring>
#include <string>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "forge/library_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/libraries.h"

namespace {

// Commands flagged LEFT_OUT get no declaration; commands flagged STRING get an extra trailing int
// parameter.
constexpr uint32_t command_no_declaration = LIBRARY_FLAG_LEFT_OUT;
constexpr uint32_t command_returns_string = LIBRARY_FLAG_STRING;

// Re-reads the current buffer after a block that may have filled it; the
// finished text of a streaming buffer leaves memory.
void grow_current_buffer()
{
    // Called before each command in the long loops below, so a buffer that has filled up is synced
    // and streamed out before more lines are added.
    sync_output_buffer();
    stream_current_output();
}

template <typename Visit>
void for_each_node(CursorList* list, Visit visit)
{
    // A null list visits nothing.
    for (ListNode* node = list ? list->first : nullptr; node; node = node->next) visit(node);
}

template <typename Visit>
void for_each_dynamic_command(Visit visit)
{
    for_each_node(library_command_list, [&](ListNode* node) {
        auto* command = reinterpret_cast<LibraryCommand*>(node);
        // Only the commands the program calls: init and end routines are
        // called by their own names.
        if (command->use_count > 0 && command_in_dynamic_table(command)) visit(command);
    });
}

// Walks every command without stopping early; true once any used command sits in the dynamic
// table.
bool has_dynamic_commands()
{
    bool found = false;
    for_each_dynamic_command([&found](LibraryCommand*) { found = true; });
    return found;
}

// "(<parameter types>)" of a command's routine.
std::string library_parameter_list(const LibraryCommand* command)
{
    std::string list = "(";
    // A negative count is treated as zero, and null parameter_codes gives type code 0 for every
    // parameter.
    int count = command->parameter_count > 0 ? command->parameter_count : 0;
    for (int i = 0; i < count; i++) {
        if (i) list += ",";
        list += c_type_name(command->parameter_codes ? command->parameter_codes[i] : 0);
    }
    // With two parameters this gives "(t1,t2,int)"; with none it gives "(int)".
    if (command->flags & command_returns_string) list += count ? ",int" : "int";
    return list + ")";
}

void emit_library_command_call(LibraryCommand* command, const char* suffix)
{
    // For command "Foo" with suffix "_DEBUG" this gives "ZD_Foo_DEBUG();".
    std::string line = std::string("ZD_") + command_name(command) + suffix + "();";
    emit_line(line.c_str());
}

}  // namespace

void c_emit_library_init_calls(LibraryRecord* library)
{
    LibraryCommand* command = library ? library->init_command : nullptr;
    // A null library or a library with no init command writes nothing.
    if (!command) return;
    // The _DEBUG init call is written before the normal one.
    if (debugger_enabled && (command->flags & LIBRARY_FLAG_DEBUGGERCHECK)) emit_library_command_call(command, "_DEBUG");
    emit_library_command_call(command, get_routine_suffix(command));
}

void c_emit_library_end(LibraryRecord* library)
{
    // Unlike the init call, the end call takes no routine suffix.
    if (library && library->end_command) emit_library_command_call(library->end_command, "");
}

void c_emit_library_prototype(LibraryCommand* command, const char* s1, const char* s2, const char* s3)
{
    const char* name = command_name(command);
    const char* result = c_library_return_type(command);
    // The _DEBUG prototype of a virtual command is always written as a plain declaration.
    bool pointer_form = (command->flags & LIBRARY_FLAG_VIRTUAL) && std::strcmp(s1, "_DEBUG") != 0;
    std::string suffixes = std::string(s1) + s2 + s3;
    std::string line = std::string(result) + " ";
    // For a virtual "Foo" returning int with suffixes "X", this gives "typedef int
    // (*zdv_FooX)(...);" followed by "extern zdv_FooX ZD_FooX;".
    if (pointer_form) line = "typedef " + line + "(*zdv_" + name + suffixes + ")";
    else line += std::string("ZD_") + name + suffixes;
    line += library_parameter_list(command) + ";";
    emit_line(line.c_str());
    if (pointer_form) {
        std::string extern_line = "extern zdv_" + std::string(name) + suffixes + " ZD_" + name + suffixes + ";";
        emit_line(extern_line.c_str());
    }
}

void c_emit_library_externs()
{
    c_emit_comment("");
    // The release of lists and maps at the end comes from their library.
    const char* release_commands[2] = {c_runtime_used[C_ZD_NewList] ? "FreeList" : nullptr,
                                       c_runtime_used[C_ZD_NewMap] ? "FreeMap" : nullptr};
    for (const char* release : release_commands) {
        if (!release) continue;
        LibraryCommand* command = find_library_command(release);
        if (!command || (command->flags & command_hidden_flags)) continue;
        command->use_count++;
        // Inside no-output code the library is not marked as used.
        if (!no_output_depth && command->library) command->library->used = 1;
    }
    for_each_node(library_command_list, [&](ListNode* node) {
        auto* command = reinterpret_cast<LibraryCommand*>(node);
        if (command->flags & command_no_declaration) return;
        // Skips commands that are unused, have no library, or belong to an unused library.
        if (command->use_count <= 0 || !command->library || !command->library->used) return;
        grow_current_buffer();
        std::string s1 = get_routine_suffix(command);
        // One prototype per variant the command supports, plus the plain routine that the jump
        // table falls back to.
        if (cpu_mode == cpu_mode_dynamic) {
            for (const ProcessorVariant& variant : processor_variants)
                if (command->flags & variant.flag) c_emit_library_prototype(command, s1.c_str(), variant.suffix, "");
            c_emit_library_prototype(command, s1.c_str(), "", "");
        } else if (cpu_mode) {
            const char* chosen = "";
            for (const ProcessorVariant& variant : processor_variants)
                if (static_cast<uint32_t>(cpu_mode) == variant.flag && (command->flags & variant.flag)) chosen = variant.suffix;
            c_emit_library_prototype(command, s1.c_str(), chosen, "");
        } else {
            c_emit_library_prototype(command, s1.c_str(), "", "");
        }
        if (debugger_enabled && (command->flags & LIBRARY_FLAG_DEBUGGERCHECK)) c_emit_library_prototype(command, "_DEBUG", "", "");
    });
}

void c_emit_dynamic_function_pointers()
{
    // With no dynamic commands nothing is written, not even the SYS_ProcessorFeatures prototype.
    if (!has_dynamic_commands()) return;
    emit_line("int SYS_ProcessorFeatures(void);");
    for_each_dynamic_command([](LibraryCommand* command) {
        grow_current_buffer();
        std::string name = command_name(command);
        std::string s1 = get_routine_suffix(command);
        std::string line;
        // Reuses the zdv_<name><suffix> typedef written by c_emit_library_prototype, so the
        // pointer type matches the plain routine.
        if (command->flags & LIBRARY_FLAG_VIRTUAL)
            line = "static zdv_" + name + s1 + " zdf_" + name + ";";
        else
            line = std::string("static ") + c_library_return_type(command) + " (*zdf_" +
                   name + ")" + library_parameter_list(command) + ";";
        emit_line(line.c_str());
    });
}

void c_emit_dynamic_jump_table()
{
    // The comment banner is written even when no jump table follows.
    c_emit_comment("");
    c_emit_comment(" Dynamic functions jump table");
    c_emit_comment("");
    if (!has_dynamic_commands()) return;
    emit_line("static void zd_dynamicfunctions() {");
    emit_line("int features=SYS_ProcessorFeatures();");
    for_each_dynamic_command([](LibraryCommand* command) {
        grow_current_buffer();
        std::string name = command_name(command);
        std::string routine = "ZD_" + name + get_routine_suffix(command);
        // The plain routine is assigned first; each supported variant overrides it when its
        // feature bit is set, so the last matching variant in processor_variants order wins.
        emit_line(("zdf_" + name + "=" + routine + ";").c_str());
        for (const ProcessorVariant& variant : processor_variants) {
            if (!(command->flags & variant.flag)) continue;
            std::string line = "if (features&" + std::to_string(variant.flag) + ") zdf_" + name + "=" + routine +
                               variant.suffix + ";";
            emit_line(line.c_str());
        }
    });
    emit_line("}");
}

void c_emit_dynamic_function_selection()
{
    // Uses the same guard as c_emit_dynamic_jump_table, so the call is only written when the
    // routine exists.
    if (has_dynamic_commands()) emit_line("zd_dynamicfunctions();");
}
