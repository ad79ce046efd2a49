#include "backend_c/c_type_names.h"

#include <cstring>
#include <strings.h>
#include <string>

#include "core/memory_pools.h"
#include "core/symbol_registry.h"
#include "forge/library_format.h"
#include "frontend/imports.h"
#include "frontend/libraries.h"
#include "frontend/modules.h"
#include "frontend/symbols.h"

namespace {

// A-Z lowered, every other byte kept.
void append_lower(std::string& out, const char* text)
{
    if (!text) return;
    for (; *text; text++) {
        char c = *text;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
}

const char* owning_module_name(const ModuleRecord* module)
{
    return module ? module->entry.key : nullptr;
}

// A structure's typedef also gives its descriptor table "m" + the name.
const char* const structure_symbol_heads[] = {"m", nullptr};

const char* build_structure_name(std::string& out, const char* module, bool interface, const char* name)
{
    out.clear();
    if (module) {
        append_lower(out, module);
        out += 'X';
    }
    out += interface ? "i_" : "s_";
    append_lower(out, name);
    return claim_symbol({SymbolKind::structure, 0}, out, structure_symbol_heads);
}

}  // namespace

const char* c_type_name(int32_t type_code)
{
    switch (type_code) {
    case TYPE_BYTE: return "char";
    case TYPE_WORD: return "short";
    case TYPE_LONG: return "int";
    case TYPE_STRUCTURE:
    case TYPE_INTEGER: return "integer";
    case TYPE_FLOAT: return "float";
    case TYPE_CHARACTER:
    case TYPE_UNICODE: return "unsigned short";
    case TYPE_DOUBLE: return "double";
    case TYPE_QUAD: return "quad";
    case TYPE_ASCII: return "unsigned char";
    default: return "void*";
    }
}

// PROC_DECLARED marks a procedure's record, which a library command's flags
// never carry: a procedure's Long result is a C int, and one with no result
// bit at all returns a Word.
const char* c_procedure_return_type(uint32_t flags, uint32_t second_flags)
{
    if (flags & PROC_RETURNS_DOUBLE) return "double";
    if (flags & PROC_RETURNS_FLOAT) return "float";
    if (flags & PROC_RETURNS_QUAD) return "quad";
    if (flags & PROC_RETURNS_STRING) return "void*";
    if (flags & PROC_RETURNS_BYTE) return "char";
    if (flags & PROC_RETURNS_LONG) return (flags & PROC_DECLARED) ? "int" : "integer";
    if (second_flags & PROC_SECOND_ASCII) return "unsigned char";
    if (second_flags & (PROC_SECOND_UNICODE | PROC_SECOND_CHARACTER)) return "unsigned short";
    if (second_flags & PROC_SECOND_INTEGER) return "integer";
    if (flags & PROC_DECLARED) return "short";
    return "integer";
}

const char* c_method_return_type(const InterfaceMethod* method)
{
    uint8_t flags = method ? method->flags : 0;
    if (flags & METHOD_RETURNS_FLOAT) return "float";
    if (flags & METHOD_RETURNS_DOUBLE) return "double";
    if (flags & METHOD_RETURNS_QUAD) return "quad";
    if (flags & METHOD_RETURNS_STRING) return "void*";
    if (flags & METHOD_RETURNS_OTHER) return "int";
    return "integer";
}

const char* c_structure_name(const StructureRecord* structure)
{
    static std::string buffer;
    return build_structure_name(buffer, owning_module_name(structure->module), (structure->flags & STRUCT_INTERFACE) != 0,
                                structure->entry.key);
}

const char* c_field_structure_name(const FieldRecord* field)
{
    static std::string buffer;
    return build_structure_name(buffer, field->type_module_name, (field->flags & FIELD_INTERFACE) != 0, field->type_name);
}

const char* c_field_member_name(const FieldRecord* field)
{
    static std::string buffer;
    buffer = "f_";
    for (const char* p = field->name; p && *p; p++) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        else if (c == '$') c = 'S';
        buffer += c;
    }
    return buffer.c_str();
}

const char* c_interface_method_name(const InterfaceMethod* method)
{
    static std::string buffer;
    buffer = "m_";
    append_lower(buffer, method->name);
    return buffer.c_str();
}

const char* c_library_return_type(const LibraryCommand* command)
{
    const uint32_t wider = LIBRARY_FLAG_DOUBLE | LIBRARY_FLAG_FLOAT | LIBRARY_FLAG_QUAD | LIBRARY_FLAG_STRING | LIBRARY_FLAG_BYTE;
    if ((command->flags & LIBRARY_FLAG_LONG) && !(command->flags & wider)) return "int";
    return c_procedure_return_type(command->flags, command->second_flags);
}

namespace {

void build_procedure_name(ProcedureRecord* procedure, std::string& out)
{
    out.clear();
    const ModuleRecord* module = procedure->module;
    if (!is_main_module(module)) {
        append_lower(out, module->entry.key);
        out += 'X';
    }
    out += "f_";
    append_lower(out, procedure_name(procedure));
}

}  // namespace

// The system functions the C file's own code calls by their C names.
const char* const fixed_system_functions[] = {"ExitProcess_", "HeapCreate_", "HeapDestroy_", "GetModuleHandle_",
                                              "SysFreeString_"};

// Whether a procedure of the main program named `name` gets the C name of a
// system function the file may import ("f_<name>" with the name's '_').
bool is_system_function_name(const char* name)
{
    size_t length = std::strlen(name);
    if (length == 0 || name[length - 1] != '_') return false;
    for (const char* fixed : fixed_system_functions)
        if (strcasecmp(fixed, name) == 0) return true;
    return find_imported_function(name) != nullptr;
}

const char* c_procedure_name(ProcedureRecord* procedure)
{
    static std::string name;
    build_procedure_name(procedure, name);
    // The imported functions keep their names; the file's own calls of
    // them are written so.
    if (is_main_module(procedure->module) && is_system_function_name(procedure_name(procedure))) reserve_symbol(name);
    return claim_symbol({SymbolKind::procedure, 0}, name);
}

const char* c_prototype_typedef_name(ProcedureRecord* prototype)
{
    static std::string name;
    build_procedure_name(prototype, name);
    name.insert(0, 1, 'p');
    return claim_symbol({SymbolKind::prototype, 0}, name);
}

const char* c_prototype_name(ProcedureRecord* procedure)
{
    // A function of an Import block is a record of its scope's procedure
    // table, numbered as the procedures are, and named as they are; a
    // function of the import files is called through a record of its own,
    // numbered -1, by the name the file's own code uses.
    if (procedure->id >= 0) return c_procedure_name(procedure);
    static std::string name;
    build_procedure_name(procedure, name);
    return name.c_str();
}

const char* c_static_item_symbol(void* item)
{
    auto* data_item = static_cast<DataItem*>(item);
    if (!data_item->symbol) {
        // The label with its '.' as 'X'.
        size_t length = data_item->label_length;
        char* name = pool_strndup(data_item->label, length);
        for (char* dot = static_cast<char*>(std::memchr(name, '.', length)); dot;
             dot = static_cast<char*>(std::memchr(dot + 1, '.', length - size_t(dot + 1 - name))))
            *dot = 'X';
        data_item->symbol = claim_kept_symbol({SymbolKind::static_item, 0}, std::string_view(name, length));
    }
    return data_item->symbol;
}
