// Linked lists and maps in x64 code. Every operation is a call of the
// runtime (toolchain/runtime/lists_maps.c); the code keeps only the head of
// a list and the slot of a map, and reaches elements through rbp.
#include "backend_x64/emit_lists_maps.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_arrays.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/emit_strings.h"
#include "backend_x64/program_output.h"
#include "backend_x64/program_structures.h"
#include "backend_x64/x64_expression_hooks.h"
#include "backend_x64/x64_globals.h"
#include "backend_x64/x64_variables.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "core/symbol_registry.h"
#include "frontend/frontend_globals.h"
#include "frontend/call_arguments.h"
#include "frontend/imports.h"
#include "frontend/lists_maps.h"
#include "frontend/modules.h"
#include "frontend/operand_state.h"
#include "frontend/symbols.h"

namespace {

// Extern symbols are registered only while output is written (no_output_depth is 0).
void use_routine(const char* name) {
    if (!no_output_depth) add_extern_symbol(name);
}

// "[module.]<prefix><name>".
const char* format_symbol(const ModuleRecord* module, const char* prefix, const char* name) {
    // Lowercased module name, a dot, the prefix and the name: module "Gfx", prefix "t_" and name
    // "items" give "gfx.t_items"; the result is what claim_symbol returns.
    static char text[600];
    size_t used = 0;
    text[0] = 0;
    if (module) {
        // The bound keeps room for the dot and the terminator.
        for (const char* p = module_name(module); *p && used + 2 < sizeof text; p++)
            text[used++] = (char)tolower((unsigned char)*p);
        text[used++] = '.';
        text[used] = 0;
    }
    snprintf(text + used, sizeof text - used, "%s%s", prefix, name);
    return claim_symbol({SymbolKind::program_item, 0}, text);
}

// The address rules shared by lists and maps; `symbol` gives the record's
// symbol, asked for only when the address is that symbol.
template <typename Record>
const char* format_address(const Record* record, const char* (*symbol)(const Record*), int32_t saved_depth = 0) {
    // One static buffer shared by lists and maps: the text must be used before the next call.
    static char text[640];
    const uint32_t flags = record->flags;
    const int32_t offset = record->offset;
    void* item = record->item;
    // A field container whose structure base was pushed reads that base back from the stack:
    // pushed at depth 24 and read at depth 40, it is at [rsp+16].
    if ((flags & CONTAINER_FIELD) && saved_depth > 0) {
        // rbp has moved since the structure's base was pushed.
        int32_t distance = emitter_stack.push_depth - saved_depth;
        if (distance) emit_linef(" MOV rcx,[rsp+%d]", distance);
        else emit_line(" MOV rcx,[rsp]");
        snprintf(text, sizeof text, "rcx+%d", offset);
        return text;
    }
    // Every bit of CONTAINER_THREADED must be set; rbp is reloaded and marked as used by the
    // procedure.
    if ((flags & CONTAINER_THREADED) == CONTAINER_THREADED) {
        emit_reload_frame_pointer();
        procedure_uses_rbp = 1;
        snprintf(text, sizeof text, "rbp+%d", offset);
    } else if (flags & CONTAINER_FIELD) {
        snprintf(text, sizeof text, "rbp+%d", offset);
    } else if ((flags & CONTAINER_STATIC) == CONTAINER_STATIC && item) {
        snprintf(text, sizeof text, "%s", static_item_symbol(item));
    } else if (flags & CONTAINER_PARAMETER) {
        // The parameter's slot holds the address of the caller's head or
        // slot.
        emit_linef(" MOV rcx,qword [rsp+%d]", emitter_stack.push_depth + offset);
        snprintf(text, sizeof text, "rcx");
    } else if (flags & CONTAINER_LOCAL) {
        // Pushes move rsp, so the push depth is added to the local's offset: offset 8 at depth 16
        // gives rsp+24.
        snprintf(text, sizeof text, "rsp+%d", emitter_stack.push_depth + offset);
    } else {
        // Anything else is a global container addressed by its symbol.
        snprintf(text, sizeof text, "%s", symbol(record));
    }
    return text;
}

// Containers of pointers store each element as an integer.
int32_t element_type_code(uint32_t flags, int32_t type) { return (flags & CONTAINER_POINTERS) ? TYPE_INTEGER : type; }

// A runtime call at statement level: a call frame is written only when
// something is pushed (a Select's selector), so that the call is aligned
// and its shadow space never covers pushed values.
void emit_statement_call(const char* routine) {
    emit_call_frame_begin();
    emit_linef(" CALL %s", routine);
    emit_call_frame_end();
    use_routine(routine);
}

}  // namespace

// The prefix marks pointer containers: "tp_"/"t_" for lists, "mp_"/"m_" for maps.
const char* format_list_symbol(const ListRecord* list) {
    return format_symbol(list->module, (list->flags & CONTAINER_POINTERS) ? "tp_" : "t_", list->name);
}

const char* format_map_symbol(const MapRecord* map) {
    return format_symbol(map->module, (map->flags & CONTAINER_POINTERS) ? "mp_" : "m_", map->name);
}

const char* format_list_address(ListRecord* list) {
    return format_address(list, format_list_symbol);
}

const char* format_map_address(MapRecord* map) {
    // Only maps pass a saved depth, so only they take the pushed-base path; lists use the default
    // 0.
    return format_address(map, format_map_symbol, map->saved_push_depth);
}

// The list's element pointer is the qword 8 bytes past its address.
const char* format_list_element_operand(ListRecord* list) {
    static char text[700];
    snprintf(text, sizeof text, "qword [%s+8]", format_list_address(list));
    return text;
}

void x64_emit_new_list(CurrentOperand& operand, ListRecord* list) {
    // Arguments: r9 the type code, r8 the descriptor, rdx the head's address, rcx the element
    // size; rcx comes last because the address may be built in rcx.
    emit_linef(" MOV r9,%d", element_type_code(list->flags, list->element_type));
    emit_element_descriptor(operand, (list->flags & CONTAINER_POINTERS) != 0, list->element_type,
                            list->element_structure, REGISTER_R8);
    emit_linef(" LEA rdx,[%s]", format_list_address(list));
    emit_linef(" MOV rcx,%d", list->element_size);
    emit_statement_call("ZD_NewList");
    use_routine("ZD_FreeList");
}

void x64_emit_new_map(CurrentOperand& operand, MapRecord* map, int32_t pushed) {
    // A slot count computed at run time was pushed by the slot-count hook and is popped here; a
    // fixed map uses its slot count, or 512 when it has none.
    if (pushed) {
        emit_line(" POP rcx");
        emitter_stack.push_depth -= 8;
    } else {
        emit_linef(" MOV rcx,%d", map->slot_count > 0 ? map->slot_count : 512);
    }
    // The pad counts the PUSH that follows: at depth 16, (16 - 24 % 16) % 16 = 8, so after pad and
    // push the depth is 32.
    int32_t pad = (16 - (emitter_stack.push_depth + 8) % 16) % 16;
    emitter_stack.call_frame_pad = pad;
    if (pad) {
        emitter_stack.push_depth += pad;
        emit_linef(" SUB rsp,%d", pad);
    }
    // The slot count becomes the fifth argument, just above the 32 shadow bytes; ADD rsp,40 later
    // drops both, and the pad kept in call_frame_pad goes with emit_call_frame_end.
    emit_line(" PUSH rcx");
    emitter_stack.push_depth += 8;
    emit_linef(" LEA r9,[%s]", format_map_address(map));
    emit_element_descriptor(operand, (map->flags & CONTAINER_POINTERS) != 0, map->element_type, map->element_structure,
                            REGISTER_R8);
    emit_linef(" MOV rdx,%d", element_type_code(map->flags, map->element_type));
    emit_linef(" MOV rcx,%d", map->element_size);
    emit_line(" SUB rsp,32");
    emit_line(" CALL ZD_NewMap");
    emit_line(" ADD rsp,40");
    emitter_stack.push_depth -= 8;
    emit_call_frame_end();
    use_routine("ZD_NewMap");
    use_routine("ZD_FreeMap");
}

void x64_emit_free_list(ListRecord* list) {
    emit_linef(" MOV rcx,qword [%s]", format_list_address(list));
    emit_statement_call("ZD_FreeList");
}

void x64_emit_free_map(MapRecord* map) {
    emit_linef(" MOV rcx,qword [%s]", format_map_address(map));
    emit_statement_call("ZD_FreeMap");
}

void x64_emit_foreach_list_start(ListRecord* list, int32_t label) {
    emit_linef(" MOV rcx,qword [%s]", format_list_address(list));
    emit_statement_call("ZD_ResetList");
    emit_linef("_ForEach%d:", label);
}

void x64_emit_foreach_map_start(MapRecord* map, int32_t label) {
    emit_linef(" MOV rcx,qword [%s]", format_map_address(map));
    emit_statement_call("ZD_ResetMap");
    emit_linef("_ForEach%d:", label);
}

void x64_emit_foreach_list_next(ListRecord* list, int32_t label) {
    emit_linef(" MOV rcx,qword [%s]", format_list_address(list));
    emit_statement_call("ZD_NextElement");
    emit_line(" OR rax,rax");
    emit_linef(" JZ _Next%d", label);
}

void x64_emit_foreach_map_next(MapRecord* map, int32_t label) {
    emit_linef(" MOV rcx,qword [%s]", format_map_address(map));
    emit_statement_call("ZD_NextMapElement");
    emit_line(" OR rax,rax");
    emit_linef(" JZ _Next%d", label);
}

void x64_emit_find_map_element(const CurrentOperand& operand, MapRecord* map) {
    // A computed key is on the string stack, with its offset on the machine stack.
    if (operand.flags & OP_COMPUTED) {
        // The key lies on the string stack, its offset on the machine stack:
        // the write position goes back to it (the runtime copies the key
        // before anything writes there again) and the offset becomes its
        // address.
        emit_line(" MOV rcx,[rsp]");
        // With thread_safe the write position is set through a runtime call; otherwise it is
        // stored straight into ZD_StringBasePosition.
        if (thread_safe) {
            emit_call_frame_begin();
            emit_line(" CALL SYS_SetStringBasePosition");
            emit_call_frame_end();
        } else {
            emit_line(" MOV qword [ZD_StringBasePosition],rcx");
        }
        emit_add_string_base_to_stack(0);
        emit_line(" POP rdx");
        emitter_stack.push_depth -= 8;
    } else {
        emit_load_string_address(operand, REGISTER_RDX);
    }
    emit_linef(" MOV rcx,qword [%s]", format_map_address(map));
    emit_call_frame_begin();
    if (debugger_code) emit_line(" CALL _DBG_MU");
    emit_line(" CALL ZD_GetMapElement");
    // The element's address becomes the base in rbp for the field accesses that follow.
    emit_line(" MOV rbp,rax");
    emit_call_frame_end();
    procedure_uses_rbp = 1;
    use_routine("ZD_GetMapElement");
}

void x64_push_container_argument(CurrentOperand& operand, CallRecord* call, int type, int kind, void* record) {
    // A library command takes the list or map object (or the array's data);
    // a procedure of the source the address of the head, slot or array
    // variable, which its parameter slot keeps.
    bool by_value = call->callee_kind == CALLEE_LIBRARY;
    // Library commands get the container object by value; procedures of the source get its
    // address.
    if (kind == TYPE_ARRAY) {
        emit_array_argument_to_rax(operand, static_cast<ArrayRecord*>(record), by_value);
    } else {
        const char* address = kind == TYPE_LIST ? format_list_address(static_cast<ListRecord*>(record))
                                                : format_map_address(static_cast<MapRecord*>(record));
        if (by_value) emit_linef(" MOV rax,qword [%s]", address);
        else if (strcmp(address, "rcx") == 0) emit_line(" MOV rax,rcx");
        else emit_linef(" LEA rax,[%s]", address);
    }
    (void)type;
    emit_line(" PUSH rax");
    emitter_stack.push_depth += 8;
}

void emit_container_creation(CurrentOperand& operand, uint8_t kind, void* object) {
    // A null object writes nothing.
    if (!object) return;
    switch (kind) {
    case TYPE_LIST: x64_emit_new_list(operand, static_cast<ListRecord*>(object)); break;
    case TYPE_MAP: x64_emit_new_map(operand, static_cast<MapRecord*>(object), 0); break;
    case TYPE_ARRAY: emit_constant_array_allocation(operand, static_cast<ArrayRecord*>(object)); break;
    default: break;
    }
}

void collect_list_map_labels() {
    // Every module's lists first, then every module's maps.
    auto collect_lists = [](CursorList* lists) {
        for (ListNode* node = lists ? lists->first : nullptr; node; node = node->next) {
            auto* list = reinterpret_cast<ListRecord*>(node);
            // Locals, fields and threaded containers that are not global get no program label.
            if (list->flags & (CONTAINER_LOCAL | CONTAINER_FIELD | (CONTAINER_THREADED & ~CONTAINER_GLOBAL))) continue;
            program_container_labels.push_back({format_list_symbol(list), 16});
        }
    };
    auto collect_maps = [](CursorList* maps) {
        for (ListNode* node = maps ? maps->first : nullptr; node; node = node->next) {
            auto* map = reinterpret_cast<MapRecord*>(node);
            if (map->flags & (CONTAINER_LOCAL | CONTAINER_FIELD | (CONTAINER_THREADED & ~CONTAINER_GLOBAL))) continue;
            program_container_labels.push_back({format_map_symbol(map), 8});
        }
    };
    std::vector<ModuleRecord*> modules = modules_in_table_order();
    collect_lists(list_list);
    // A module that shares the main list is skipped, so no label is collected twice; lists get 16
    // bytes, maps 8.
    for (ModuleRecord* module : modules)
        if (module->lists != list_list) collect_lists(module->lists);
    collect_maps(map_list);
    for (ModuleRecord* module : modules)
        if (module->maps != map_list) collect_maps(module->maps);
}

// ---------------------------------------------------------------------------
// The hooks

namespace {

// A slot count computed at run time; the debugger checks it on the stack.
void x64_emit_new_map_slot_count(CurrentOperand& operand, uint32_t mode) {
    // The count stays pushed until the NewMap code pops it into rcx.
    emit_push_operand(operand, mode);
    if (debugger_code) emit_line(" CALL _DBG_MHS");
}

void x64_emit_load_list_element(ListRecord* list) {
    emit_linef(" MOV rbp,%s", format_list_element_operand(list));
    procedure_uses_rbp = 1;
}

void x64_emit_load_map_current(MapRecord* map) {
    emit_linef(" MOV rbp,qword [%s]", format_map_address(map));
    if (debugger_code) {
        // A map whose NewMap never ran has no object to read.
        emit_line(" MOV rcx,rbp");
        emit_line(" CALL _DBG_MU");
    }
    // Two loads: the slot gives the map object, whose first qword is the current element.
    emit_line(" MOV rbp,[rbp]");
    procedure_uses_rbp = 1;
}

// The check takes the element in rax: a live value there waits meanwhile.
void x64_emit_check_list_element(ListRecord* list) {
    // The kept value is taken back after the check, so rax can carry the element into _DBG_EL.
    const int kept = x64_keep_value_across_call();
    emit_linef(" MOV rax,%s", format_list_element_operand(list));
    emit_line(" CALL _DBG_EL");
    x64_take_back_kept_value(kept);
}

void x64_emit_check_map_element(MapRecord*) { emit_line(" CALL _DBG_ML"); }

void x64_emit_keep_field_map_base(MapRecord* map) {
    // The recorded depth lets format_address find the pushed base later, even after rbp has
    // changed.
    emit_line(" PUSH rbp");
    emitter_stack.push_depth += 8;
    map->saved_push_depth = emitter_stack.push_depth;
}

void x64_emit_drop_field_map_base(MapRecord* map) {
    emit_line(" POP rax");
    emitter_stack.push_depth -= 8;
    // A saved depth of 0 turns the pushed-base path of format_address off again.
    map->saved_push_depth = 0;
}

const char* x64_format_element_operand(int32_t size) {
    static char text[64];
    // The element is read through rbp with the size prefix for `size`.
    snprintf(text, sizeof text, "%s[rbp]", size_prefix(size));
    return text;
}

}  // namespace

const ListMapHooks x64_list_map_hooks = {
    .emit_new_list = x64_emit_new_list,
    .emit_new_map_slot_count = x64_emit_new_map_slot_count,
    .emit_new_map = x64_emit_new_map,
    .emit_free_list = x64_emit_free_list,
    .emit_free_map = x64_emit_free_map,
    .emit_foreach_list_start = x64_emit_foreach_list_start,
    .emit_foreach_map_start = x64_emit_foreach_map_start,
    .emit_foreach_list_next = x64_emit_foreach_list_next,
    .emit_foreach_map_next = x64_emit_foreach_map_next,
    .emit_load_list_element = x64_emit_load_list_element,
    .emit_load_map_current = x64_emit_load_map_current,
    .emit_find_map_element = x64_emit_find_map_element,
    .emit_check_list_element = x64_emit_check_list_element,
    .emit_check_map_element = x64_emit_check_map_element,
    .format_element_operand = x64_format_element_operand,
    .emit_keep_field_map_base = x64_emit_keep_field_map_base,
    .emit_drop_field_map_base = x64_emit_drop_field_map_base,
};
