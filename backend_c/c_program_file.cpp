/*
 * Writes the C program file from the compiled records. c_generate_program first settles which
 * structures and runtime routines are needed. It then writes the head (types, the library comment
 * block, imports, interfaces, labels), the runtime prototypes and tables, the containers and
 * variables, the threaded-object code, the program parameters and ZD_EndFunctions, and opens the
 * entry function. c_emit_startup_tail adds the start-up calls inside that open function, and
 * c_emit_sys_quit, called later, closes it and defines SYS_Quit. Most walks visit the main
 * program's table or list and then each module's own, and they read shared flags such as
 * c_runtime_used and string_manager_used, which must be set before the text that tests them is
 * written.
 */
#include "backend_c/c_expressions.h"
#include "backend_c/c_program_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_statements.h"
#include "backend_c/c_expressions.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_jumps.h"
#include "backend_c/c_program_blocks.h"
#include "backend_c/c_procedures.h"
#include "backend_c/c_program_libraries.h"
#include "backend_c/c_strings.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/file_helpers.h"
#include "core/line_format.h"
#include "forge/library_format.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/libraries.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

namespace {

// Threaded arrays and field arrays are declared where their thread block or
// structure is, not among the program's arrays.
constexpr uint32_t array_skip_flags = ARRAY_THREADED | ARRAY_FIELD;
// The same for lists and maps: the threaded bit (without the global one it
// carries) and fields.
constexpr uint32_t container_skip_flags = (CONTAINER_THREADED & ~CONTAINER_GLOBAL) | CONTAINER_FIELD;
// Variables with a symbol of their own and threaded ones are declared apart.
// The data pointer is the head's "zd_datapointer".
constexpr uint16_t variable_skip_flags = VAR_OWN_SYMBOL | VAR_THREADED | VAR_DATA_POINTER;

// Calls c_array_type_name only for what it records about each array parameter's dimension count;
// the returned name is dropped. Parameters that are not arrays, or arrays without an element type,
// are passed over.
void note_parameter_array_types(const ParameterRecord* parameters, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        if (parameters[i].type == TYPE_ARRAY && parameters[i].element_type)
            c_array_type_name(parameters[i].element_type->dimension_count);
}

// Re-reads the current buffer after a block that may have filled it; the
// finished text of a streaming buffer leaves memory.
void grow_current_buffer()
{
    sync_output_buffer();
    stream_current_output();
}

// The main program's table and each module's own, a table once.
std::vector<HashTable*> module_tables(HashTable* main_table, HashTable* ModuleRecord::*slot)
{
    // Example: if the main table is T and two modules hold T and U, the result is {T, U}. The main
    // table is put in seen even when null, so modules without a table of their own are skipped by
    // the null test as well.
    std::vector<HashTable*> tables;
    std::unordered_set<const HashTable*> seen;
    if (main_table) tables.push_back(main_table);
    seen.insert(main_table);
    for (ModuleRecord* module : modules_in_table_order())
        if (module->*slot && seen.insert(module->*slot).second) tables.push_back(module->*slot);
    return tables;
}

// The procedure tables in scope order: the main program's first, then those of the modules in
// table order.
std::vector<HashTable*> procedure_tables() { return module_tables(procedure_table, &ModuleRecord::procedures); }
// The variable tables in the same order; a module that shares the main table adds nothing.
std::vector<HashTable*> variable_tables() { return module_tables(variable_table, &ModuleRecord::variables); }

// Visits every entry of a hash table, or nothing when the table is null.
template <typename Visit>
void for_each_entry(HashTable* table, Visit visit)
{
    if (!table) return;
    // The entries are gathered before any visit. The table's iterator is a cursor kept in the
    // table itself, so a visitor that searches or walks the same table cannot disturb this walk.
    std::vector<HashEntry*> entries;
    hash_reset_iterator(table);
    while (HashEntry* entry = hash_next(table)) entries.push_back(entry);
    // Left at the start again, so that the next walker of this table begins from the first entry.
    hash_reset_iterator(table);
    for (HashEntry* entry : entries) visit(entry);
}

// Visits the nodes of a cursor list from first to last; a null list visits nothing.
template <typename Visit>
void for_each_node(CursorList* list, Visit visit)
{
    for (ListNode* node = list ? list->first : nullptr; node; node = node->next) visit(node);
}

// The node carries a pointer to its library record in the bytes right after the ListNode header.
LibraryRecord* used_library_at(ListNode* node)
{
    return *reinterpret_cast<LibraryRecord**>(node + 1);
}

// The node carries the subsystem's name pointer in the bytes right after the ListNode header, and
// that pointer may be null.
const char* subsystem_name(ListNode* node)
{
    return *reinterpret_cast<char**>(node + 1);
}

// Emits "text" followed by the value's decimal text and ";". For example, ("int
// ZD_Compiler_Thread=", 1) writes "int ZD_Compiler_Thread=1;". The 24-byte buffer holds any signed
// 64-bit value with its sign.
void emit_text_number(const char* text, int64_t value)
{
    char number[24];
    std::string line = std::string(text) + c_int64_to_text(number, value) + ";";
    emit_line(line.c_str());
}

// Used structures (0x40) that are interfaces (`interfaces`) or not.
template <typename Visit>
void for_each_used_structure(bool interfaces, Visit visit)
{
    // Goes through every structure scope that c_structure_tables lists, with the two tests below
    // choosing used structures of the requested kind.
    for (const CStructureTable& scope : c_structure_tables()) {
        for_each_entry(scope.table, [&](HashEntry* entry) {
            auto* structure = reinterpret_cast<StructureRecord*>(entry);
            if (!(structure->flags & STRUCT_USED)) return;
            if (((structure->flags & STRUCT_INTERFACE) != 0) != interfaces) return;
            visit(structure);
        });
    }
}

// An AttachThread/DetachThread style entry procedure is taken only from the main module's
// procedures, and only when it is flagged PROC_DLL; otherwise the result is null and no call is
// written.
ProcedureRecord* find_exported_procedure(const char* name)
{
    if (!main_module || !main_module->procedures) return nullptr;
    auto* procedure = reinterpret_cast<ProcedureRecord*>(hash_find(main_module->procedures, name));
    if (procedure && (procedure->flags & PROC_DLL)) return procedure;
    return nullptr;
}

std::string procedure_c_name(ProcedureRecord* procedure)
{
    return c_procedure_name(procedure);
}

// Emits "<C name>(instance);", which relies on DllMain's own "instance" parameter being in scope
// where the line lands; a null procedure writes nothing.
void emit_entry_procedure_call(ProcedureRecord* procedure)
{
    if (!procedure) return;
    std::string line = procedure_c_name(procedure) + "(instance);";
    emit_line(line.c_str());
}

// The start-up code changes to the source folder: a program made in the
// temporary build folder and started from there.
bool changes_to_source_folder()
{
    return executable_at_output_path == 0 && !commented_output && !dll_mode;
}

// Declaration of one imported function: "<result> <name>(<types>) asm("<symbol>");".
void emit_import_declaration(const char* result, const std::string& name, const uint8_t* types, int count, const char* symbol)
{
    // Example: result "integer", name "f_x", two parameter types and symbol "X" give "integer
    // f_x(<t0>,<t1>) asm("X");". The asm label binds the C name to the imported symbol.
    std::string line = std::string(result) + " " + name + "(";
    for (int i = 0; i < count; i++) {
        if (i) line += ",";
        // With no type array, every parameter takes the type name for 0.
        line += c_type_name(types ? types[i] : 0);
    }
    line += ") asm(\"";
    line += symbol;
    line += "\");";
    emit_line(line.c_str());
}

// The system functions that the start-up and exit code call, declared even
// when no import file lists them.
struct StartupFunction {
    const char* name;
    const char* declaration;
};
// The C names used here (f_exitprocess_, f_heapcreate_, f_heapdestroy_, f_getmodulehandle_) are
// the ones the entry function and SYS_Quit call. A declaration is skipped when an import already
// provides the function by that name.
const StartupFunction startup_functions[] = {
    {"ExitProcess_", "integer f_exitprocess_(int) asm(\"ExitProcess\");"},
    {"HeapCreate_", "integer f_heapcreate_(int,integer,integer) asm(\"HeapCreate\");"},
    {"HeapDestroy_", "integer f_heapdestroy_(integer) asm(\"HeapDestroy\");"},
    {"GetModuleHandle_", "integer f_getmodulehandle_(integer) asm(\"GetModuleHandleW\");"},
};

// Indexed by runtime routine number; c_emit_runtime_prototypes writes an entry only when
// c_runtime_used marks that routine. The table's size is fixed to C_RUNTIME_ROUTINE_COUNT, so a
// routine added to the enumeration needs its line here.
const char* const runtime_prototypes[C_RUNTIME_ROUTINE_COUNT] = {
    "M_SYSFUNCTION(void) SYS_CopyStructure(void *Destination, integer Length, integer *StructureMap, const void *Source);",
    "M_SYSFUNCTION(void) SYS_CopyString(const void *String);",
    "M_SYSFUNCTION(void) SYS_CopyFixedString(const void *String, int FixedLength);",
    "M_SYSFUNCTION(void) SYS_AssignFixedString(void *FixedString, int FixedStringLength, int PreviousPosition);",
    "M_SYSFUNCTION(void) SYS_AssignFixedStringFast(void *FixedString, int FixedStringLength, const void *String);",
    "M_SYSFUNCTION(void) SYS_CheckStringBuffer(void);",
    "M_SYSFUNCTION(void) SYS_InitDynamicStructure(void *Address, integer *StructureMap);",
    "M_SYSFUNCTION(void *) SYS_ToAscii(const void *String);",
    "M_SYSFUNCTION(void *) SYS_BufferToAscii(int PreviousPosition);",
    "M_SYSFUNCTION(void *) SYS_ToUnicode(const void *String);",
    "M_SYSFUNCTION(void *) SYS_BufferToUnicode(int PreviousPosition);",
    "M_SYSFUNCTION(void *) SYS_ToBSTR(const void *String);",
    "M_SYSFUNCTION(void *) SYS_BufferToBSTR(int PreviousPosition);",
    "M_SYSFUNCTION(void *) SYS_ToUTF8(const void *String);",
    "M_SYSFUNCTION(void *) SYS_BufferToUTF8(int PreviousPosition);",
    "M_SYSFUNCTION(void) SYS_FreeStructureStrings(void *Buffer, integer *StructureMap);",
    "int M_CDECL SYS_StringEqual(TCHAR *String1, TCHAR *String2);",
    "int M_CDECL SYS_StringSuperior(TCHAR *String1, TCHAR *String2);",
    "int M_CDECL SYS_StringInferior(TCHAR *String1, TCHAR *String2);",
    "M_SYSFUNCTION(void) SYS_AllocateString4(TCHAR **String, int PreviousPosition);",
    "M_SYSFUNCTION(void) SYS_FastAllocateString4(TCHAR **Address, const TCHAR *String);",
    "M_SYSFUNCTION(integer) SYS_FastAllocateStringFree4(TCHAR **Address, const TCHAR *String);",
    "M_SYSFUNCTION(void) SYS_FreeString(TCHAR *String);",
    "M_SYSFUNCTION(void) SYS_FreeStringNoCheck(TCHAR *String);",
    "M_ZDFUNCTION(void *) ZD_NewList(integer ElementSize, void *Object, integer *StructureMap, int ElementType);",
    "M_SYSFUNCTION(void *) SYS_AllocateArray(integer ElementSize, integer NbElements, int Type, integer *StructureMap, zd_array *Address);",
    "M_SYSFUNCTION(void *) SYS_AllocateMultiArray(integer NbDimensions, integer ElementSize, int Type, integer *StructureMap, void *Address);",
    "M_SYSFUNCTION(void) SYS_ReAllocateArray(integer NbElements, zd_array *Address);",
    "M_SYSFUNCTION(void) SYS_ReAllocateMultiArray(int NbDimensions, void *ArrayBase);",
    "M_SYSFUNCTION(void) SYS_FreeArray(zd_array *Array);",
    "M_ZDFUNCTION(void *) ZD_NewMap(integer ElementSize, int ElementType, integer *StructureMap, void *Address, int HashSize);",
    "M_ZDFUNCTION(void *) ZD_GetMapElement(void *Map, void *Key);",
    nullptr,  // SYS_GetThreadedObject: written after SYS_InitThreadedObject
};

// A structure variable (not a pointer) whose structure holds arrays, lists
// or maps: they are created when the variable is.
bool holds_containers(const VariableRecord* variable)
{
    return !variable->pointer && variable->type == TYPE_STRUCTURE && variable->structure &&
           (variable->structure->flags & STRUCT_HAS_CONTAINERS);
}

// What the start-up and thread callbacks will call for structure variables,
// marked before the prototypes and descriptor tables are written: the set-up
// of their containers, the release of a thread's structures.
void settle_structure_variables()
{
    // Only global and threaded structure variables matter: a local that is not threaded is created
    // inside its procedure and left out here.
    for (HashTable* table : variable_tables()) {
        for_each_entry(table, [](HashEntry* entry) {
            auto* variable = reinterpret_cast<VariableRecord*>(entry);
            if (variable->pointer || variable->type != TYPE_STRUCTURE || !variable->structure) return;
            if (is_local_variable(variable) && !(variable->flags & VAR_THREADED)) return;
            // Containers inside the structure need SYS_InitDynamicStructure at start-up, which
            // c_emit_startup_tail writes for the global ones.
            if (holds_containers(variable)) {
                variable->structure->flags |= STRUCT_NEEDS_INIT;
                c_runtime_used[C_SYS_InitDynamicStructure] = 1;
            }
            // A threaded variable of a dynamic structure has its strings released by
            // SYS_FreeThreadObjectCallback, which emit_thread_object_releases writes.
            if ((variable->flags & VAR_THREADED) && (variable->structure->flags & STRUCT_DYNAMIC)) {
                variable->structure->flags |= STRUCT_NEEDS_INIT;
                c_runtime_used[C_SYS_FreeStructureStrings] = 1;
            }
        });
    }
    // The Static structures are settled in the same pass, before c_emit_header writes anything
    // that depends on these flags.
    c_settle_static_structures();
}

// Releases of the Threaded objects at the end of a thread.
void emit_thread_object_releases()
{
    // Each Threaded item gets one release line, chosen by its kind; kinds not listed are skipped.
    for_each_node(init_item_list, [](ListNode* node) {
        auto* item = reinterpret_cast<InitItem*>(node);
        switch (item->kind) {
        case TYPE_STRUCTURE: {
            auto* variable = static_cast<VariableRecord*>(item->object);
            if (!variable || variable->pointer || !variable->structure) break;
            // Only structures that settle_structure_variables marked STRUCT_NEEDS_INIT are
            // released, which keeps this in step with the SYS_FreeStructureStrings prototype being
            // declared.
            if (!(variable->structure->flags & STRUCT_NEEDS_INIT) || !c_format_variable_operand) break;
            std::string operand = c_format_variable_operand(variable);
            // The structure's map "m<name>" tells the runtime which fields hold strings.
            c_emit_linef("SYS_FreeStructureStrings(&%s,m%s);", operand.c_str(), c_structure_name(variable->structure));
            break;
        }
        case TYPE_STRING:
            c_emit_free_string(static_cast<VariableRecord*>(item->object));
            break;
        case TYPE_LIST:
            if (c_emit_free_list) c_emit_free_list(static_cast<ListRecord*>(item->object));
            break;
        case TYPE_ARRAY:
            // The prototype for SYS_FreeArray is declared only when its flag is set, so the flag
            // is set where the call is written.
            c_emit_linef("SYS_FreeArray(%s);", c_array_element_pointer(static_cast<ArrayRecord*>(item->object)));
            c_runtime_used[C_SYS_FreeArray] = 1;
            break;
        case TYPE_MAP:
            if (c_emit_free_map) c_emit_free_map(static_cast<MapRecord*>(item->object));
            break;
        default:
            break;
        }
    });
    // Closes SYS_FreeThreadObjectCallback, whose opening line c_generate_program writes just
    // before this call.
    emit_line("}");
}

// The dimension counts of what the head declares after the array typedefs:
// the arrays of the main program and the modules, the Static arrays, the
// array fields of the used structures, the array parameters of the used
// interfaces' methods and of the prototypes typedef'd there. Procedure code
// already named its own.
void note_head_array_types()
{
    // The main program's array list first, then each module's; a null list is walked as empty.
    std::vector<CursorList*> lists{array_list};
    for (ModuleRecord* module : modules_in_table_order()) lists.push_back(module->arrays);
    for (CursorList* arrays : lists)
        for_each_node(arrays, [](ListNode* node) { c_array_type_name(reinterpret_cast<ArrayRecord*>(node)->dimension_count); });
    for_each_node(data_item_list, [](ListNode* node) {
        auto* item = reinterpret_cast<DataItem*>(node);
        if (item->kind == TYPE_ARRAY && item->object) c_array_type_name(static_cast<ArrayRecord*>(item->object)->dimension_count);
    });
    // Plain structures and interfaces both count here, since their fields and methods are declared
    // in the head.
    for (bool interfaces : {false, true}) {
        for_each_used_structure(interfaces, [](StructureRecord* structure) {
            for (FieldRecord* field = structure->first_field; field; field = field->next)
                if (field->type == TYPE_ARRAY && field->container)
                    c_array_type_name(static_cast<ArrayRecord*>(field->container)->dimension_count);
            // A structure without a methods array contributes no parameters.
            for (int32_t i = 0; structure->methods && i < structure->member_count; i++)
                note_parameter_array_types(structure->methods[i].parameters, structure->methods[i].parameter_count);
        });
    }
    for (HashTable* table : module_tables(prototype_table, &ModuleRecord::prototypes)) {
        for_each_entry(table, [](HashEntry* entry) {
            auto* prototype = reinterpret_cast<ProcedureRecord*>(entry);
            // The same filter as c_emit_prototype_typedefs: a resident's prototype is skipped
            // unless the program used it, so only typedefs that will be written name their array
            // types.
            if ((prototype->second_flags & PROC_SECOND_RESIDENT) &&
                std::find(c_used_resident_prototypes.begin(), c_used_resident_prototypes.end(), prototype) ==
                    c_used_resident_prototypes.end())
                return;
            note_parameter_array_types(prototype->parameters, prototype->parameter_count);
        });
    }
}

}  // namespace

// Turns the program-side form of the folder into the body of a C string literal. Example: C:\a"b
// becomes C:\\a\"b, and a tab (byte 9) becomes \011.
std::string c_source_path_literal(const std::string& folder)
{
    std::string path = program_side_path(folder);
    std::string text;
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '"') {
            text += "\\\"";
        } else if (byte < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

// Encodes the graphics subsystem choice from the subsystem list, with names compared without
// regard to case.
int c_opengl_subsystem_value()
{
    bool directx9 = false;
    bool directx11 = false;
    for_each_node(subsystem_list, [&](ListNode* node) {
        const char* name = subsystem_name(node);
        if (!name) return;
        if (strcasecmp(name, "directx9") == 0) directx9 = true;
        if (strcasecmp(name, "directx11") == 0) directx11 = true;
    });
    // Example: no DirectX name gives 1, "directx9" alone gives 0, and "directx11" (with or without
    // directx9) gives 0|2 = 2.
    return ((directx9 || directx11) ? 0 : 1) | (directx11 ? 2 : 0);
}

// Writes the file's head. The comment block at the top lists the DLL mark, the libraries and the
// :System/:Import sections. After it come the base typedefs and macros, fixed-string types, import
// and library externs, interface declarations, the global variables the runtime reads, the data
// array and the label defines.
void c_emit_header()
{
    // With the debugger, the "object" library is marked used before select_runtime_libraries runs,
    // so that the selection takes it in.
    if (debugger_enabled) {
        for_each_node(library_list, [](ListNode* node) {
            auto* library = reinterpret_cast<LibraryRecord*>(node);
            if (library->name && strcasecmp(library->name, "object") == 0) library->used = 1;
        });
    }
    select_runtime_libraries();
    // Used structures are marked through c_mark_structure_used, and the marks are then cleared so
    // the declaration passes start fresh.
    for_each_used_structure(false, [](StructureRecord* structure) { c_mark_structure_used(structure); });
    c_clear_structure_marks();

    c_emit_comment("");
    c_emit_comment("    Zandrel 6.10 LTS - C Backend (Windows - x64) generated code");
    c_emit_comment("");
    c_emit_comment("Zandrel toolchain, C output for gcc");
    c_emit_comment("");
    c_emit_comment("The header must remain intact for Re-Assembly");
    c_emit_comment("");
    if (dll_mode) c_emit_comment(":DLL");
    for_each_node(used_library_list, [](ListNode* node) { c_emit_comment(used_library_at(node)->name); });
    // The system and Import-block libraries follow their section lines, so
    // that a rebuild from this file (/REASM) links them again.
    c_emit_comment(":System");
    // The link lists are rebuilt from the same names written into the comment block, so that a
    // normal link and a rebuild from the file use the same libraries.
    link_system_libraries.clear();
    for (const std::string& name : used_import_library_names()) {
        c_emit_comment(name.c_str());
        link_system_libraries.push_back(name);
    }
    link_import_libraries.clear();
    if (!ImportLibraryList.empty()) {
        c_emit_comment(":Import");
        for (const std::string& path : ImportLibraryList) {
            c_emit_comment(path.c_str());
            link_import_libraries.push_back(path);
        }
    }
    c_emit_comment("");

    emit_line("#pragma warning(disable: 4024)");
    c_emit_comment("");
    emit_line("typedef long long quad;");
    emit_line("typedef unsigned long long uquad;");
    emit_line("typedef quad integer;");
    emit_line("#define ZD_INFINITY (1.0 / 0.0)");
    emit_line("#define ZD_NEG_INFINITY (-1.0 / 0.0)");
    emit_line("typedef struct zd_array { void *a; } zd_array;");
    // One typedef per dimension count from 2 up to c_declared_array_dimensions. For example, 3
    // gives "typedef struct zd_array3 { void *a; integer b[3]; } zd_array3;", holding the pointer
    // and one bound per dimension.
    for (int n = 2; n <= c_declared_array_dimensions; n++)
        c_emit_linef("typedef struct zd_array%d { void *a; integer b[%d]; } zd_array%d;", n, n, n);
    // Must come before c_emit_wide_array_typedefs, so that the counts noted for the head's arrays
    // are written as typedefs.
    note_head_array_types();
    c_emit_wide_array_typedefs();
    emit_line("typedef struct zd_listitem { void *a; void *b; void *c;} zd_listitem;");
    emit_line("typedef struct zd_list { void *a; zd_listitem *b; } zd_list;");
    emit_line("typedef struct zd_mapitem { void *a; void *b; void *c;} zd_mapitem;");
    emit_line("typedef struct zd_zdmap { zd_mapitem *a; } zd_zdmap;");
    emit_line("typedef struct zd_map { zd_zdmap *a; } zd_map;");
    // A two-element integer table shared by generated code.
    emit_line("static integer s_s[]={0, -1};");
    emit_line("#define M_SYSFUNCTION(a) a");
    emit_line("#define M_ZDFUNCTION(a) a");
    emit_line("#define M_CDECL");
    emit_line("typedef void TCHAR;");
    // These three helpers round a long double to a 64-, 32- or 16-bit integer with an x87 store,
    // which uses the current FPU rounding mode. The two SYS_BankerRound macros map to the 64-bit
    // helper.
    emit_line("static inline long long zd_llrint(long double x) { long long out; __asm__ __volatile__(\"fldt %1\\n\" \"fistpll %0\" : "
              "\"=m\" (out) : \"m\" (x)); return out; }");
    emit_line("static inline int zd_lrint(long double x) { int out; __asm__ __volatile__(\"fldt %1\\n\" \"fistpl %0\" : "
              "\"=m\" (out) : \"m\" (x)); return out; }");
    emit_line("static inline short zd_wrint(long double x) { short out; __asm__ __volatile__(\"fldt %1\\n\" \"fistps %0\" : "
              "\"=m\" (out) : \"m\" (x)); return out; }");
    emit_line("#define SYS_BankerRound(x) zd_llrint(x)");
    emit_line("#define SYS_BankerRoundQuad(x) zd_llrint(x)");

    // Example: a fixed string of length 10 gives "typedef struct { char a[10]; } ft_10;".
    for (int32_t length : fixed_string_size_table) c_emit_linef("typedef struct { char a[%d]; } ft_%d;", length, length);

    c_emit_import_externs();
    c_emit_library_externs();
    if (cpu_mode == cpu_mode_dynamic) c_emit_dynamic_function_pointers();

    for_each_used_structure(true, [](StructureRecord* interface) {
        c_emit_interface_declaration(interface);
        // An interface declaration may fill the buffer, so the buffer is re-read after each one.
        grow_current_buffer();
    });

    emit_line("static char *tls;");
    emit_line("int ZD_ExitCode=0;");
    emit_line("integer ZD_MemoryBase=0;");
    emit_line("integer ZD_Instance=0;");
    emit_line("unsigned char *zd_datapointer;");
    if (c_program_jumps_by_label()) emit_line("static void* volatile zd_label_jump=0;");
    // The labels after the last value may be the only ones: they open the array.
    c_settle_data_labels();
    // The data array is still open at this point. Its declaration is written here, and "};" goes
    // to the data text to close it.
    if (data_array_open) {
        emit_line("unsigned char zd_data[];");
        emit_data_text("};");
    }
    c_emit_label_address_defines();
    c_emit_label_defines();
    c_emit_label_aliases();
    // Declared only with the debugger enabled.
    if (debugger_enabled) emit_line("void DBG_CheckDataSection();");
}

// Writes the prototypes of the runtime routines that the program calls, ahead of any generated
// code that calls them. The string-manager group is written only when string_manager_used is set.
void c_emit_runtime_prototypes()
{
    c_emit_comment("");
    emit_line("void SYS_Quit();");
    emit_line("M_SYSFUNCTION(void) SYS_InitZandrel();");
    // Entries flagged in c_runtime_used are written in table order; the null entry is handled
    // below.
    for (int32_t routine = 0; routine < C_RUNTIME_ROUTINE_COUNT; routine++) {
        if (c_runtime_used[routine] && runtime_prototypes[routine]) emit_line(runtime_prototypes[routine]);
    }
    // The same condition that makes c_generate_program write the threaded-object init and
    // callback.
    if (c_threaded_items_used || debugger_enabled) emit_line("M_SYSFUNCTION(void *) SYS_InitThreadedObject();");
    // SYS_GetThreadedObject's prototype goes after SYS_InitThreadedObject's, which is why its
    // table slot is null.
    if (c_runtime_used[C_SYS_GetThreadedObject]) emit_line("M_SYSFUNCTION(void *) SYS_GetThreadedObject();");
    if (runtime_used) {
        emit_line("M_SYSFUNCTION(void) ZD_Runtime_AddInteger(const void *Name, integer Value);");
        emit_line("M_SYSFUNCTION(void) ZD_Runtime_AddDouble(const void *Name, double Value);");
        emit_line("M_SYSFUNCTION(void) ZD_Runtime_AddVariable(const void *Name, void *Address, integer Type);");
        emit_line("M_SYSFUNCTION(void) ZD_Runtime_AddString(const void *Name, const void *Value);");
    }
    if (gosub_used) {
        emit_line("M_SYSFUNCTION(void) SYS_InitGosubManager();");
        emit_line("M_SYSFUNCTION(void) SYS_PushGosub(void *ReturnAddress);");
        emit_line("M_SYSFUNCTION(void *) SYS_PopGosub();");
    }
    if (!string_manager_used) return;
    // Without thread safety the string base is read through extern globals; with it, the position
    // is advanced through a function instead.
    if (!thread_safe) {
        emit_line("extern void *ZD_StringBase;");
        emit_line("extern integer ZD_StringBasePosition;");
    } else {
        emit_line("M_SYSFUNCTION(void) SYS_IncrementStringBasePosition(void);");
    }
    emit_line("M_SYSFUNCTION(void) SYS_InitString(void);");
    emit_line("M_SYSFUNCTION(void) SYS_FreeStrings(void);");
    c_emit_comment("");
    emit_line("M_SYSFUNCTION(void) SYS_PushStringBasePosition(void);");
    emit_line("M_SYSFUNCTION(integer) SYS_PopStringBasePosition(void);");
    emit_line("M_SYSFUNCTION(integer) SYS_PopStringBasePositionUpdate(void);");
    emit_line("M_SYSFUNCTION(void *) SYS_PopStringBasePositionValue(void);");
    emit_line("M_SYSFUNCTION(void *) SYS_PopStringBasePositionValueNoUpdate(void);");
    emit_line("M_SYSFUNCTION(integer) SYS_GetStringBasePosition(void);");
    emit_line("M_SYSFUNCTION(void) SYS_SetStringBasePosition(integer Position);");
    emit_line("M_SYSFUNCTION(integer) SYS_StringBasePositionNoPop(void);");
    emit_line("M_SYSFUNCTION(char *) SYS_GetStringBase(void);");
}

namespace {

// The string manager's use: the debugger's string routines, and a program
// with thread safety or Runtime items.
void settle_string_manager_use()
{
    // The debugger's string routines need these two runtime routines and the string manager. The
    // flags must be set before c_emit_runtime_prototypes reads them.
    if (debugger_enabled) {
        c_runtime_used[C_SYS_AllocateString4] = 1;
        c_runtime_used[C_SYS_FastAllocateStringFree4] = 1;
        string_manager_used = 1;
    } else if (thread_safe || runtime_used) {
        string_manager_used = 1;
    }
}

// After the head: the runtime prototypes, the debugger's defines and
// variables, the structures and prototypes, the procedures' prototypes, the
// imported variables, the string table, the debugger's banks and the
// structures' maps and descriptors.
void emit_declarations_and_tables()
{
    // The order matters: structure and prototype typedefs come before the procedure prototypes and
    // structure declarations that name them.
    c_emit_runtime_prototypes();
    if (debugger_enabled) c_emit_debugger_defines();
    // Called with or without the debugger.
    c_emit_debugger_variables();
    c_emit_structure_typedefs();
    c_emit_deferred_declarations();
    c_emit_prototype_typedefs();
    c_emit_procedure_prototypes();
    for_each_used_structure(false, [](StructureRecord* structure) {
        c_emit_structure_declaration(structure);
        grow_current_buffer();
    });
    // Imported variables may be typed by the structures just declared.
    c_emit_imported_variables();
    if (runtime_used) {
        // Bookkeeping only: the registrations are written in the start-up code.
        no_output_depth++;
        c_emit_runtime_procedures();
        c_emit_runtime_constant();
        c_emit_runtime_variable();
        no_output_depth--;
    }
    // The literals of Static and Threaded items are recorded before c_emit_string_table, so that
    // the string table includes them.
    c_record_static_item_literals();
    c_record_thread_object_literals();
    c_emit_string_table();
    if (debugger_enabled) c_emit_debugger_banks();
    c_emit_structure_maps();
    c_emit_structure_descriptors();
}

// The arrays, lists and maps of the main program, then each module's own,
// and the variables of every table.
void emit_containers_and_variables()
{
    // Declares the program's own containers as zero-initialized statics, and then every variable
    // not declared elsewhere.
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    // Example: if the main program's list is L and modules hold L, M and M, the result is {L, M}.
    // A null module list may be taken once but is walked as empty.
    auto scope_lists = [&](CursorList* main_list, CursorList* ModuleRecord::*slot) {
        std::vector<CursorList*> lists{main_list};
        std::unordered_set<const CursorList*> seen{main_list};
        for (ModuleRecord* module : modules)
            if (seen.insert(module->*slot).second) lists.push_back(module->*slot);
        return lists;
    };
    for (CursorList* arrays : scope_lists(array_list, &ModuleRecord::arrays)) {
        for_each_node(arrays, [](ListNode* node) {
            auto* array = reinterpret_cast<ArrayRecord*>(node);
            if (!(array->flags & array_skip_flags)) c_emit_array_declaration(array);
        });
    }
    for (CursorList* lists : scope_lists(list_list, &ModuleRecord::lists)) {
        for_each_node(lists, [](ListNode* node) {
            auto* list = reinterpret_cast<ListRecord*>(node);
            // Lists and maps are written only when an address formatter is set; each is declared
            // as "static zd_list <address>={0};" (or zd_map), starting empty.
            if (!(list->flags & container_skip_flags) && c_format_list_address)
                emit_line3("static zd_list ", c_format_list_address(list), "={0};");
        });
    }
    for (CursorList* maps : scope_lists(map_list, &ModuleRecord::maps)) {
        for_each_node(maps, [](ListNode* node) {
            auto* map = reinterpret_cast<MapRecord*>(node);
            if (!(map->flags & container_skip_flags) && c_format_map_address)
                emit_line3("static zd_map ", c_format_map_address(map), "={0};");
        });
    }
    // The main program's table, then each module's own (a table once).
    for (HashTable* table : variable_tables()) {
        for_each_entry(table, [](HashEntry* entry) {
            auto* variable = reinterpret_cast<VariableRecord*>(entry);
            // Imported variables (own symbol), threaded ones and the data pointer are declared
            // elsewhere: by c_emit_imported_variables, the thread block and the head's
            // zd_datapointer.
            if (variable->flags & variable_skip_flags) return;
            if (c_emit_variable_declaration) {
                c_emit_variable_declaration(variable);
                grow_current_buffer();
            }
        });
    }
}

// The program parameters the runtime reads, and the /DYNAMICCPU jump table.
void emit_program_parameters()
{
    // The same condition as the SetCurrentDirectory call in emit_entry_function_start, so the
    // array exists whenever that call is written.
    if (changes_to_source_folder()) {
        // UTF-16 units for the wide call, which takes the folder whatever
        // its characters.
        std::string line = "const unsigned short ZD_SourceCodePath[]={" +
                           std::string(utf8_to_dw_list(program_side_path(main_source_folder).c_str())) + "};";
        emit_line(line.c_str());
    }
    emit_text_number("char ZD_OpenGLSubsystem=", c_opengl_subsystem_value());
    emit_text_number("int ZD_Compiler_Unicode=", 1);
    emit_text_number("int ZD_Compiler_Thread=", thread_safe);
    emit_text_number("int ZD_Compiler_Purifier=", purifier_enabled);
    emit_text_number("int ZD_Compiler_Debugger=", debugger_enabled);
    emit_text_number("int ZD_Compiler_DPIAware=", dpi_aware);
    emit_text_number("int ZD_Compiler_XPSkins=", xp_skin);
    emit_text_number("int ZD_ExecutableType=", console_mode);
    // The size accompanies SYS_InitThreadedObject and is written under the same condition.
    if (c_threaded_items_used || debugger_enabled) emit_text_number("integer ZD_ThreadedObjectSize=", c_threaded_object_size);
    if (cpu_mode == cpu_mode_dynamic) c_emit_dynamic_jump_table();
}

// ZD_EndFunctions: the libraries' end calls, those flagged to come last
// after the others.
void emit_end_functions()
{
    // Defines ZD_EndFunctions, which SYS_Quit calls before the heap is destroyed.
    emit_line("void ZD_EndFunctions() {");
    // Pass 0 writes the libraries not flagged LIBRARY_FLAG_LAST and pass 1 the flagged ones.
    // Example: A (last), B and C in list order give the end calls for B, C and then A. Libraries
    // without an end command are skipped.
    for (int pass = 0; pass < 2; pass++) {
        for_each_node(used_library_list, [pass](ListNode* node) {
            LibraryRecord* library = used_library_at(node);
            if (!library->end_command) return;
            bool late = (library->end_command->flags & LIBRARY_FLAG_LAST) != 0;
            if (late == (pass == 1)) c_emit_library_end(library);
        });
    }
    emit_line("}");
}

// The entry function (DllMain and the DLL's start-up function, WinMain or
// main) up to its start-up lines: heap, runtime, data pointer, folder,
// Gosub and string managers, the global pointer fixups.
void emit_entry_function_start()
{
    // For a DLL, DllMain is written first and the start-up code goes into zd_dllinit, which
    // DllMain calls on process attach.
    if (dll_mode) {
        c_emit_dllmain(find_exported_procedure("AttachThread"), find_exported_procedure("DetachThread"),
                       find_exported_procedure("AttachProcess"), find_exported_procedure("DetachProcess"));
        emit_line("static void zd_dllinit() {");
    } else {
        // console_mode 0 gives a WinMain entry; any other value gives main.
        if (console_mode == 0) emit_line("int WinMain(void *instance, void *prevInstance, void *cmdLine, int cmdShow) {");
        else emit_line("int main(int argc, char* argv[]) {");
        emit_line("ZD_Instance = f_getmodulehandle_(0);");
    }
    // The function is left open here: c_emit_startup_tail and the main code follow, and
    // c_emit_sys_quit closes it.
    emit_line("ZD_MemoryBase = f_heapcreate_(0,4096,0);");
    emit_line("SYS_InitZandrel();");
    // Only when the data array was declared in the head.
    if (data_array_open) emit_line("zd_datapointer = &zd_data;");
    if (changes_to_source_folder()) emit_line("f_internal_setcurrentdirectory_(ZD_SourceCodePath);");
    if (gosub_used) emit_line("SYS_InitGosubManager();");
    if (string_manager_used) emit_line("SYS_InitString();");
    // Each fixup stores the target's address into a byte array at an offset. For example, array
    // "d", offset 8 and target "x" give "*(integer *)(&d[8])=(integer)x;".
    for_each_node(global_fixup_list, [](ListNode* node) {
        auto* fixup = reinterpret_cast<PointerFixup*>(node);
        c_emit_linef("*(integer *)(&%s[%d])=(integer)%s;", fixup->array, fixup->offset, fixup->target);
        grow_current_buffer();
    });
}

}  // namespace

// The whole file up to the open entry function; the steps depend on the order that the calls below
// follow.
void c_generate_program(CurrentOperand& operand)
{
    // Runs before the head, because the head, the prototypes and the descriptor tables read the
    // flags it sets.
    settle_structure_variables();
    c_emit_header();
    // Declared right after the head for the start-up call that changes to the source folder.
    emit_line("integer f_internal_setcurrentdirectory_(integer) asm(\"SetCurrentDirectoryW\");");
    // Must precede emit_declarations_and_tables, whose runtime prototypes test string_manager_used
    // and the routine flags set here.
    settle_string_manager_use();
    emit_declarations_and_tables();
    emit_containers_and_variables();
    // The Static items come after the program's variables.
    c_emit_static_items();
    // The debugger support code also appends the used procedures.
    c_emit_debugger_support_code();
    if (c_threaded_items_used || debugger_enabled) {
        c_emit_thread_object_init(operand);
        // The callback is opened here, and emit_thread_object_releases writes its body and closing
        // brace.
        emit_line("M_SYSFUNCTION(void) SYS_FreeThreadObjectCallback(char *tls) {");
        emit_thread_object_releases();
    }
    c_emit_comment("");
    emit_program_parameters();
    c_emit_comment("");
    emit_end_functions();
    c_emit_comment("");
    // Leaves the entry function open for c_emit_startup_tail.
    emit_entry_function_start();
}

// Adds the rest of the start-up code to the open entry function: debugger start, library inits,
// CPU selection, Static items, container set-up of global structures, the threaded object, Runtime
// registrations, label pointers and the label jump.
void c_emit_startup_tail(CurrentOperand& operand)
{
    if (debugger_enabled) {
        emit_line("ZD_DEBUGGER_Start(0, 1);");
        if (purifier_enabled) emit_line("ZD_PURIFIER_Start(0);");
    }
    // From the last library to the first: a library comes before the ones
    // it needs in the list, so these are started before it.
    for (ListNode* node = used_library_list ? used_library_list->last : nullptr; node; node = node->previous) {
        LibraryRecord* library = used_library_at(node);
        // Libraries without an init command are skipped.
        if (library->init_command) c_emit_library_init_calls(library);
    }
    if (cpu_mode == cpu_mode_dynamic) c_emit_dynamic_function_selection();
    c_emit_static_item_inits(operand);
    // The arrays, lists and maps inside global structures.
    for (HashTable* table : variable_tables()) {
        for_each_entry(table, [](HashEntry* entry) {
            auto* variable = reinterpret_cast<VariableRecord*>(entry);
            // Threaded structures get their containers with the thread object, and locals get
            // theirs in their procedures; only the remaining global ones are set up here.
            if (!holds_containers(variable) || (variable->flags & VAR_THREADED) || is_local_variable(variable)) return;
            // Each set-up may be long, so the buffer is re-read before it is written.
            grow_current_buffer();
            c_emit_init_dynamic_structure(variable);
        });
    }
    // tls is the static pointer that the head declares; this runs after the Static items and
    // global structures are set up.
    if (c_threaded_items_used || debugger_enabled) emit_line("tls=SYS_InitThreadedObject();");
    // The same three calls that emit_declarations_and_tables ran without output now write the
    // registrations.
    if (runtime_used) {
        c_emit_runtime_procedures();
        c_emit_runtime_constant();
        c_emit_runtime_variable();
    }
    c_emit_outer_label_pointers();
    // Written only when c_label_jump_line returns a line.
    if (const char* line = c_label_jump_line()) emit_line(line);
}

// Closes the entry function, then defines SYS_Quit: library end calls, debugger end, heap release
// and, outside a DLL, the process exit with ZD_ExitCode.
void c_emit_sys_quit()
{
    // A DLL's start-up function returns to DllMain after the main code; the
    // end runs at process detach and must not end the process.
    if (!dll_mode) emit_line("SYS_Quit();");
    emit_line("}\n");
    emit_line("void SYS_Quit() {");
    emit_line("ZD_EndFunctions();");
    if (debugger_enabled) emit_line("ZD_DEBUGGER_End();");
    emit_line("f_heapdestroy_(ZD_MemoryBase);");
    // ExitProcess is neither declared nor called in a DLL, since the process belongs to the host.
    if (!dll_mode) emit_line("f_exitprocess_(ZD_ExitCode);");
    emit_line("}");
}

// DllMain dispatches on the Windows reason codes: 1 process attach, 2 thread attach, 0 process
// detach, 3 thread detach. Each missing entry procedure leaves its case with only what follows.
void c_emit_dllmain(ProcedureRecord* attach_thread, ProcedureRecord* detach_thread, ProcedureRecord* attach_process,
                    ProcedureRecord* detach_process)
{
    // zd_dllinit is defined after DllMain: declared first, or the call would
    // declare it implicitly as an external function.
    emit_line("static void zd_dllinit();");
    emit_line("int DllMain(integer instance, int reason, void *reserved) {");
    // On process attach, the instance is stored and start-up is run before AttachProcess is
    // called, so the procedure finds the runtime ready.
    emit_line("switch (reason) {\ncase 1:");
    emit_line("ZD_Instance=instance;");
    emit_line("zd_dllinit();");
    emit_entry_procedure_call(attach_process);
    emit_line("break;");
    emit_line("case 2:");
    emit_entry_procedure_call(attach_thread);
    emit_line("break;");
    // DetachProcess runs before SYS_Quit releases the heap.
    emit_line("case 0:");
    emit_entry_procedure_call(detach_process);
    emit_line("SYS_Quit();");
    emit_line("break;");
    emit_line("case 3:");
    emit_entry_procedure_call(detach_thread);
    emit_line("break;");
    emit_line("} return 1; }");
}

// Declares each imported function that the program calls, bound to its symbol by an asm label. It
// covers the OS functions with a positive use count, the start-up functions not already imported,
// and the used Import-block procedures.
void c_emit_import_externs()
{
    if (os_function_table) {
        for_each_entry(os_function_table, [](HashEntry* entry) {
            auto* function = reinterpret_cast<ImportedFunction*>(entry);
            // Functions never used, or without a symbol, are not declared.
            if (function->use_count <= 0 || !function->symbol) return;
            std::string name = std::string("f_") + c_identifier_name(function->entry.key);
            emit_import_declaration(c_procedure_return_type(function->flags, function->second_flags), name,
                                    function->parameter_types, function->parameter_count, function->symbol);
        });
    }
    for (const StartupFunction& function : startup_functions) {
        // A DLL never calls ExitProcess, so its declaration is left out.
        if (dll_mode && std::strcmp(function.name, "ExitProcess_") == 0) continue;
        if (!find_imported_function(function.name)) emit_line(function.declaration);
    }
    // The used functions of Import blocks, of the main program and each module.
    for (HashTable* procedures : procedure_tables()) {
        for_each_entry(procedures, [](HashEntry* entry) {
            auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
            if (!(procedure->flags & PROC_IMPORTED) || procedure->use_count <= 0) return;
            std::vector<uint8_t> types;
            for (int32_t i = 0; i < procedure->parameter_count; i++) types.push_back(procedure->parameters[i].type);
            // Without a symbol name of its own, the procedure's source name is the linked symbol.
            const char* symbol = procedure->symbol_name ? procedure->symbol_name : procedure_name(procedure);
            emit_import_declaration(c_procedure_return_type(procedure->flags, procedure->second_flags),
                                    c_prototype_name(procedure), types.data(), int(types.size()), symbol);
        });
    }
}

// Builds the EXPORTS section of a module-definition text: one line per exported procedure, written
// as four spaces, the source name in quotes, "=" and the C name.
std::string c_export_definitions()
{
    std::string text = "EXPORTS\n";
    for (HashTable* procedures : procedure_tables()) {
        for_each_entry(procedures, [&text](HashEntry* entry) {
            auto* procedure = reinterpret_cast<ProcedureRecord*>(entry);
            // PROC_DLL must be set and PROC_DECLARE_ONLY clear; imported procedures and Prototypes
            // are not exported.
            if ((procedure->flags & (PROC_DLL | PROC_DECLARE_ONLY)) != PROC_DLL) return;
            if (procedure->flags & (PROC_IMPORTED | PROC_PROTOTYPE)) return;
            text += std::string("    \"") + procedure_name(procedure) + "\"=" + c_procedure_name(procedure) + "\n";
        });
    }
    return text;
}

namespace {

// The names that the prototypes' text already declares as pointers
// (" (*name)("), read once: a name holds no ")".
std::unordered_set<std::string> declared_pointer_names(const std::string& text)
{
    std::unordered_set<std::string> names;
    const std::string opening = " (*";
    // Each match starts the next search one character later. A missing ")" ends the scan, and a
    // ")" not followed by "(" is not a pointer declarator and is passed over.
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        size_t start = at + opening.size();
        size_t close = text.find(')', start);
        if (close == std::string::npos) break;
        if (close + 1 < text.size() && text[close + 1] == '(') names.insert(text.substr(start, close - start));
    }
    return names;
}

}  // namespace

// Writes a function-pointer typedef for each Prototype of the main program and modules, except
// unused residents' prototypes and names already declared in the prototypes text.
void c_emit_prototype_typedefs()
{
    std::vector<HashTable*> tables = module_tables(prototype_table, &ModuleRecord::prototypes);
    // c_prototypes_text already holds the typedefs written by c_declare_prototype, so those names
    // are found first and not written twice.
    const std::unordered_set<std::string> declared = declared_pointer_names(c_prototypes_text);
    for (HashTable* table : tables) {
        for_each_entry(table, [&declared](HashEntry* entry) {
            auto* prototype = reinterpret_cast<ProcedureRecord*>(entry);
            // A resident's prototype only when the program uses it.
            if ((prototype->second_flags & PROC_SECOND_RESIDENT) &&
                std::find(c_used_resident_prototypes.begin(), c_used_resident_prototypes.end(), prototype) ==
                    c_used_resident_prototypes.end())
                return;
            std::string name = c_prototype_typedef_name(prototype);
            if (declared.count(name)) return;
            std::string list;
            for (int32_t i = 0; i < prototype->parameter_count; i++) {
                if (i) list += ",";
                c_parameter_declaration(&prototype->parameters[i], list);
            }
            // A string-returning prototype that is not PROC_DLL takes an extra "int sbp"
            // parameter. With no other parameters the list is "int sbp"; with two it ends in ",int
            // sbp".
            if ((prototype->flags & (PROC_RETURNS_STRING | PROC_DLL)) == PROC_RETURNS_STRING)
                list += prototype->parameter_count ? ",int sbp" : "int sbp";
            std::string line = std::string("typedef ") + c_procedure_return_type(prototype->flags, prototype->second_flags) +
                               " (*" + name + ")(" + list + ");";
            emit_line(line.c_str());
        });
    }
}

// Declares each variable with its own symbol as an extern bound to that symbol, skipping the data
// pointer and variables without a symbol.
void c_emit_imported_variables()
{
    for (HashTable* variables : variable_tables()) {
        for_each_entry(variables, [](HashEntry* entry) {
            auto* variable = reinterpret_cast<VariableRecord*>(entry);
            if (!(variable->flags & VAR_OWN_SYMBOL) || (variable->flags & VAR_DATA_POINTER) || !variable->symbol) return;
            std::string type;
            // Type choice in order: an interface becomes "<name>**", a structure pointer
            // "<name>*", a structure value "<name>", any other pointer "integer", and anything
            // else the base type's C name.
            if (variable->structure && (variable->structure->flags & STRUCT_INTERFACE))
                type = std::string(c_structure_name(variable->structure)) + "**";
            else if (variable->structure && variable->pointer)
                type = std::string(c_structure_name(variable->structure)) + "*";
            else if (variable->structure && variable->type == TYPE_STRUCTURE)
                type = c_structure_name(variable->structure);
            else if (variable->pointer)
                type = "integer";
            else
                type = c_type_name(variable->type);
            std::string line = "extern " + type + " " + c_format_variable_operand(variable) + " asm(\"" +
                               variable->symbol + "\");";
            emit_line(line.c_str());
        });
    }
}
