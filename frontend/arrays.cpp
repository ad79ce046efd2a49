/*
 * Declares arrays and compiles references to them: Dim and ReDim items, array parameters, element
 * access, whole-array operands, and the freeing of a procedure's arrays when it ends. Records are
 * ArrayRecords kept in CursorLists indexed by display name, either the global array_list or the
 * list of the open module, while array_scopes marks which of them belong to the procedure being
 * compiled. A Dim runs through compile_dim_statement, declare_array (name checks, lookup, record
 * and storage), then compile_array_dimensions, which reads the sizes. All machine code is left to
 * the back end's array hooks, which receive ArrayDimensions or ElementAccess state as each size or
 * index is read. Lookups match on name and on the pointer kind of the name as read, so "*a" and
 * "a" are different arrays.
 */
#include "frontend/arrays.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/cursor_list.h"
#include "core/error_state.h"
#include "core/list_index.h"
#include "core/memory_pools.h"
#include "frontend/container_scopes.h"
#include "frontend/debug_statement.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/libraries.h"
#include "frontend/lists_maps.h"
#include "frontend/modules.h"
#include "frontend/procedures.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/structure_fields.h"
#include "frontend/symbols.h"
#include "frontend/variables.h"

// Arrays declared outside any module; reset_arrays replaces it with a new list for each
// compilation.
CursorList* array_list = nullptr;
// The result of the save hook; reload and drop emit code only while it is nonzero, and drop sets
// it back to 0.
int32_t element_address_saved = 0;

namespace {

// The arrays of the procedure being compiled among the arrays of its list.
ContainerScopes array_scopes;

// Flags of library commands that are not real commands for the name check.
constexpr uint32_t command_not_a_name = 0x2600;

const ArrayHooks* hooks() { return backend->arrays; }

// The pointer kind of the record must match pointer_flag, which is set when the name was read with
// a leading "*".
bool same_pointer_kind(const ArrayRecord* array) {
    return ((array->flags & ARRAY_POINTERS) != 0) == (pointer_flag != 0);
}

// The list of the scope being compiled: the open module's, else the global one.
CursorList* scope_array_list() {
    // A module's list is created on its first array, so modules without arrays keep a null list.
    if (current_module) {
        if (!current_module->arrays) current_module->arrays = create_list(sizeof(ArrayRecord), 0);
        return current_module->arrays;
    }
    return array_list;
}

// The first array of the list (indexed by its shown name) that has the
// pointer kind of the name as read and `accept` takes.
template <typename Accept>
ArrayRecord* find_named_array(CursorList* list, const char* name, Accept accept) {
    return reinterpret_cast<ArrayRecord*>(find_list_element(list, measure_key(name), [&accept](ListNode* node) {
        auto* array = reinterpret_cast<ArrayRecord*>(node);
        return same_pointer_kind(array) && accept(array);
    }));
}

// A wanted value of 0 accepts any flags; otherwise the array must have at least one of the wanted
// bits.
ArrayRecord* find_in_list(CursorList* list, const char* name, uint32_t wanted) {
    return find_named_array(list, name, [wanted](const ArrayRecord* array) {
        return wanted == 0 || (array->flags & wanted);
    });
}

// A new array record at the tail of the list, its fields after the link
// cleared, its name set and indexed.
ArrayRecord* append_array(CursorList* list, const char* name) {
    // The cursor is moved to the last node first, so that the record is placed at the tail of the
    // list.
    list->current = list->last;
    auto* array = static_cast<ArrayRecord*>(list_add(list));
    // Everything after the link is cleared, so flags, sizes and pointers start at zero, and the
    // link that list_add set up is kept.
    memset(reinterpret_cast<char*>(array) + sizeof(ListNode), 0, sizeof(ArrayRecord) - sizeof(ListNode));
    array->name = pool_strdup(name);
    // Numbered in array_scopes, so free_scope_arrays can tell this procedure's records apart from
    // older ones in the same list.
    number_container_record(array_scopes, array);
    // Indexed under the display name, so any "[...]" prefix is not part of the lookup key.
    index_list_element(list, array_display_name(array), &array->link);
    return array;
}

// Takes an array out of its list's index and unlinks it (the record stays).
void unlink_array(CursorList* list, ArrayRecord* array) {
    unindex_list_element(list, array_display_name(array), &array->link);
    list_unlink(list, &array->link);
}

ArrayRecord* find_local_array(const char* name) {
    // Only records flagged local in the current scope's list are found; the Protected and
    // parameter checks use it to reject a second declaration of the same name.
    return find_in_list(scope_array_list(), name, ARRAY_LOCAL);
}


bool operand_is_integer_constant() {
    return current_operand.kind == OPERAND_CONSTANT && !(current_operand.flags & OP_FLOAT);
}

// Compiles one size or index as an integer expression with the declaration
// flags cleared. An empty one ("a(1,)", "Dim a()") is ERROR_SYNTAX.
bool compile_integer_argument() {
    // Declaration mode is cleared for the expression and restored afterwards, so names inside a
    // size or index are not read as new declarations.
    int32_t saved_mode = declaration_mode;
    declaration_mode = DECLARE_NONE;
    compile_expression(EXPR_INTEGER_ONLY, MODE_INTEGER);
    declaration_mode = saved_mode;
    if (!error_number && current_operand.kind == OPERAND_NONE) set_error(ERROR_SYNTAX);
    return error_number == 0;
}

// Builds a new buffer of k sizes on each call, copying the first k-1. For example, sizes (11)
// followed by k=2 with count 6 give (11, 6).
void append_constant_size(ArrayRecord* array, int32_t k, int64_t count) {
    auto* sizes = static_cast<int64_t*>(pool_alloc(sizeof(int64_t) * (size_t)k));
    if (array->constant_sizes && k > 1) memcpy(sizes, array->constant_sizes, sizeof(int64_t) * (size_t)(k - 1));
    sizes[k - 1] = count;
    array->constant_sizes = sizes;
}

bool declared_with_constant_sizes(const ArrayRecord* array) {
    // These arrays take only literal sizes: static, threaded, and those declared inside a
    // structure body.
    return (array->flags & (ARRAY_STATIC | ARRAY_THREADED)) || in_structure;
}

const char* statement_name(int redim) { return redim ? "ReDim" : "Dim"; }

}  // namespace

// The number of comma-separated arguments between the "(" already read and
// its ")", at bracket depth 0; string literals are skipped.
int32_t count_dimensions() {
    // The count starts at 1 and grows only at commas outside nested brackets. After "a(", the text
    // "b(1,2), \"x,y\", 3)" gives 3, and "a()" gives 1.
    int32_t count = 1;
    int32_t depth = 0;
    for (const char* p = parse_pointer; *p && *p != 1; p++) {
        if (*p == '"') {
            p++;
            while (*p && *p != '"') p++;
            // An unterminated string ends the scan with the count reached so far.
            if (!*p) break;
        } else if (*p == '(' || *p == '[' || *p == '{') {
            depth++;
        } else if (*p == ')' || *p == ']' || *p == '}') {
            // The first closing bracket at depth 0 is the array's own ")".
            if (depth == 0) break;
            depth--;
        } else if (*p == ',' && depth == 0) {
            count++;
        }
    }
    return count;
}

void reset_arrays() {
    array_list = create_list(sizeof(ArrayRecord), 0);
    element_address_saved = 0;
    array_scopes = ContainerScopes();
}

// A name beginning with "[" is shown from after its "]": "[x]tab" gives "tab". Without a "]", the
// whole name is used.
const char* array_display_name(const ArrayRecord* array) {
    const char* name = array->name;
    if (name[0] == '[') {
        const char* close = strchr(name, ']');
        if (close) return close + 1;
    }
    return name;
}

// A public array is found from anywhere. A private one is found only inside its own module, and
// only when report is 0; with report set, a private hit sets ERROR_MODULE_ITEM_NOT_PUBLIC even in
// its own module.
ArrayRecord* module_find_symbol(ModuleRecord* module, const char* name, int report) {
    if (!module) return nullptr;
    ArrayRecord* array = find_in_list(module->arrays, name, 0);
    if (!array) return nullptr;
    if ((array->flags & ARRAY_PUBLIC) || (module == current_module && report == 0)) return array;
    if (report) set_error_format(ERROR_MODULE_ITEM_NOT_PUBLIC, name);
    return nullptr;
}

// Modules in use are searched first, in list order. Inside a module the search then stops at that
// module's list; otherwise it ends with the global list, skipping local records.
ArrayRecord* find_array_global(const char* name) {
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            ArrayRecord* array = module ? find_in_list(module->arrays, name, 0) : nullptr;
            if (array && (module == current_module || (array->flags & ARRAY_PUBLIC))) return array;
        }
    }
    if (current_module) return find_in_list(current_module->arrays, name, 0);
    return find_named_array(array_list, name, [](const ArrayRecord* array) { return !(array->flags & ARRAY_LOCAL); });
}

// An explicit module prefix is consumed only when the array is found. Inside a procedure the order
// is: the scope's local and shared arrays, then the modules in use, then, outside modules, global
// arrays only.
ArrayRecord* find_array(const char* name) {
    if (explicit_module) {
        ArrayRecord* array = module_find_symbol(explicit_module, name, 1);
        if (array) explicit_module = nullptr;
        return array;
    }
    if (!in_procedure) return find_array_global(name);
    if (ArrayRecord* array = find_in_list(scope_array_list(), name, ARRAY_LOCAL | ARRAY_SHARED)) return array;
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            if (!module) continue;
            uint32_t wanted = module == current_module ? ARRAY_GLOBAL : ARRAY_PUBLIC;
            if (ArrayRecord* array = find_in_list(module->arrays, name, wanted)) return array;
        }
    }
    if (current_module) return nullptr;
    return find_in_list(array_list, name, ARRAY_GLOBAL);
}

// Checks keyword, library command, list, procedure and map names, in that order. The error state
// is tested after the list lookup and again at the end, so an error that any lookup leaves makes
// the check fail.
int check_array_name(const char* name) {
    if (is_keyword(name)) {
        set_error_format(ERROR_ARRAY_NAMED_AS_KEYWORD, name);
        return 0;
    }
    if (!explicit_module) {
        LibraryCommand* command = find_library_command(name);
        if (command && !(command->flags & command_not_a_name)) {
            // The message names the command's library, or is empty when the command has none.
            set_error_format(ERROR_NAME_SAME_AS_COMMAND, command->library ? command->library->name : "");
            return 0;
        }
    }
    if (find_list(name)) {
        set_error(ERROR_NAME_SAME_AS_LIST);
        return 0;
    }
    if (error_number) return 0;
    if (find_procedure_quietly(name)) {
        set_error(ERROR_NAME_SAME_AS_PROCEDURE);
        return 0;
    }
    if (find_map(name)) {
        set_error(ERROR_NAME_SAME_AS_MAP);
        return 0;
    }
    return error_number ? 0 : 1;
}

ArrayRecord* declare_array(const char* name_in, int redim, ArrayRecord* record) {
    // A record that is already known skips the name checks; only its dimensions are compiled
    // again, as a first declaration.
    if (record) {
        compile_array_dimensions(record, redim, 0);
        return error_number ? nullptr : record;
    }
    char name[STATEMENT_WORD_SIZE];
    // The name is copied into a local buffer, truncated to its size, before the lookups and the
    // parsing that follows.
    snprintf(name, sizeof name, "%s", name_in);
    if (!check_array_name(name) || token_code != '(') {
        if (!error_number) set_error(ERROR_DIM_SYNTAX);
        return nullptr;
    }
    // Global is refused when the name already belongs to a non-global array.
    if (declaration_mode == DECLARE_GLOBAL) {
        ArrayRecord* global = find_array_global(name);
        if (global && !(global->flags & ARRAY_GLOBAL)) {
            set_error_format(ERROR_ARRAY_REDECLARED_GLOBAL, name);
            return nullptr;
        }
    }
    ArrayRecord* existing = find_array(name);
    if (error_number) return nullptr;
    if (declaration_mode == DECLARE_PROTECTED && find_local_array(name)) {
        set_error_format(ERROR_ARRAY_ALREADY_DECLARED, name);
        return nullptr;
    }
    if (redim && !existing) {
        set_error_format(ERROR_REDIM_UNDECLARED_ARRAY, name);
        return nullptr;
    }
    if (current_type.prototype) {
        set_error(ERROR_PROTOTYPE_WITH_ARRAY);
        return nullptr;
    }
    // A Protected or Static declaration over a global or public array creates a new record that
    // hides it, rather than redeclaring the existing one.
    bool shadowing = existing && (existing->flags & (ARRAY_GLOBAL | ARRAY_PUBLIC)) &&
                     (declaration_mode == DECLARE_PROTECTED || declaration_mode == DECLARE_STATIC);
    if (!existing || shadowing) {
        int32_t size = current_type.size;
        // Pointer arrays always have 8-byte elements. A given native type other than a structure
        // cannot be combined with "*".
        if (pointer_flag) {
            if (current_type.given && current_type.code != TYPE_STRUCTURE && native_type_size(current_type.code)) {
                set_error(ERROR_NATIVE_TYPE_POINTER);
                return nullptr;
            }
            size = 8;
        }
        auto* array = append_array(scope_array_list(), name);
        array->module = current_module;
        array->flags = 0;
        // An array declared in a module's declaration section is public.
        if (module_section_state() == MODULE_SECTION_DECLARATION) array->flags |= ARRAY_PUBLIC;
        if (pointer_flag) array->flags |= ARRAY_POINTERS;
        array->element_size = size;
        array->element_type = current_type.code;
        // Storage depends on the mode. Global and main-code arrays sit at the global data offset.
        // Static arrays get an 8-byte data item labelled "a_" or "ap_" plus the name. Threaded and
        // local arrays are aligned up to 8, so 13 becomes (13+7)&~7 = 16. Field arrays take no
        // offset here.
        if (declaration_mode == DECLARE_GLOBAL) {
            array->flags |= ARRAY_GLOBAL;
            array->offset = global_data_offset;
        } else if (declaration_mode == DECLARE_STATIC) {
            char label[STATEMENT_WORD_SIZE + 4];
            snprintf(label, sizeof label, "%s_%s", pointer_flag ? "ap" : "a", name);
            array->item = add_data_item(label, 8, TYPE_ARRAY, array);
            array->flags |= ARRAY_STATIC | ARRAY_LOCAL;
            array->offset = global_data_offset;
        } else if (declaration_mode == DECLARE_THREADED) {
            array->item = register_init_item(TYPE_ARRAY, array);
            array->flags |= ARRAY_THREADED | ARRAY_GLOBAL;
            thread_local_offset = (thread_local_offset + 7) & ~7;
            array->offset = thread_local_offset;
        } else if (in_structure) {
            array->flags |= ARRAY_FIELD;
        } else if (in_procedure || in_interface) {
            array->flags |= ARRAY_LOCAL;
            local_frame_offset = (local_frame_offset + 7) & ~7;
            array->offset = local_frame_offset;
        } else {
            array->offset = global_data_offset;
        }
        if (array->element_type == TYPE_STRUCTURE && current_type.structure) {
            array->element_structure = current_type.structure;
            // Each structure with dynamic content is marked as needing initialisation once it is
            // used as an element type.
            if (current_type.structure->flags & STRUCT_DYNAMIC)
                current_type.structure->flags |= STRUCT_NEEDS_INIT;
            if (current_type.structure->flags & STRUCT_INTERFACE) array->flags |= ARRAY_INTERFACES;
        }
        compile_array_dimensions(array, redim, 0);
        existing = array;
    } else {
        // A redeclaration that gives a type must give the same one; for structures, the structure
        // itself must match too.
        if (current_type.given) {
            bool same = existing->element_type == current_type.code;
            if (same && current_type.code == TYPE_STRUCTURE && existing->element_structure != current_type.structure)
                same = false;
            if (!same) {
                set_error_format(ERROR_ARRAY_TYPE_CHANGED, statement_name(redim));
                return nullptr;
            }
        }
        // Passing redeclared=1 keeps the slots from being reserved a second time and makes the
        // dimension count and the constant sizes be checked.
        compile_array_dimensions(existing, redim, 1);
    }
    if (error_number) return nullptr;
    // A threaded array may have only one dimension; the check comes after the dimensions are
    // compiled, because that is when the count is known.
    if ((existing->flags & ARRAY_THREADED) && existing->dimension_count > 1) {
        set_error(ERROR_THREADED_MULTIDIMENSIONAL_ARRAY);
        return nullptr;
    }
    return existing;
}

// A parameter takes its type and dimension count from the descriptor and reads no sizes. It gets
// one 8-byte frame slot, aligned up to 8.
ArrayRecord* declare_array_parameter(const char* name, const ParameterDescriptor* descriptor) {
    if (!check_array_name(name)) return nullptr;
    if (find_local_array(name)) {
        set_error_format(ERROR_ARRAY_ALREADY_DECLARED, name);
        return nullptr;
    }
    auto* array = append_array(scope_array_list(), name);
    array->module = current_module;
    array->flags = ARRAY_LOCAL | ARRAY_PARAMETER;
    if (pointer_flag) array->flags |= ARRAY_POINTERS;
    array->element_type = descriptor->type;
    array->element_size = pointer_flag ? 8 : current_type.size;
    array->dimension_count = descriptor->dimension_count;
    if (array->element_type == TYPE_STRUCTURE && descriptor->structure) {
        array->element_structure = descriptor->structure;
        if (descriptor->structure->flags & STRUCT_INTERFACE) array->flags |= ARRAY_INTERFACES;
    }
    // The slot holds the address of the caller's array variable.
    local_frame_offset = (local_frame_offset + 7) & ~7;
    array->offset = local_frame_offset;
    local_frame_offset += 8;
    return array;
}

// The element count is the given size plus one: Dim a(10) has 11 elements. With 8-byte elements,
// any size of 1152921504606846975 or more is rejected, because that is INT64_MAX / 8.
bool constant_element_count(const ArrayRecord* array, int64_t size, int64_t* count) {
    if (size < 0) {
        set_error(ERROR_NEGATIVE_VALUE);
        return false;
    }
    int64_t element_size = array->element_size > 0 ? array->element_size : 1;
    if (size >= INT64_MAX / element_size) {
        set_error(ERROR_NUMBER_TOO_BIG);
        return false;
    }
    *count = size + 1;
    return true;
}

namespace {

// The most dimensions an array has.
constexpr int32_t max_array_dimensions = 255;
// Bytes of the array's pointer slot and of each dimension size kept after it.
constexpr int32_t dimension_slot_bytes = 8;
// The debugger keeps a copy of each slot next to it.
constexpr int32_t debugger_slot_copies = 2;

// Room for the array's pointer and dimension sizes where its kind keeps
// them: thread-local, the procedure's frame, or the global data (a field's
// are in its structure).
void reserve_dimension_slots(const ArrayRecord* array, int32_t n, int redim) {
    // The pointer slot plus one slot for each dimension: 2 dimensions take 8*3 = 24 bytes. With
    // the debugger, threaded arrays and locals outside ReDim take 48. Static arrays go to the
    // global data.
    int32_t slots = dimension_slot_bytes * (n + 1);
    if (array->flags & ARRAY_THREADED) {
        grow_data_area(thread_local_offset, debugger_code ? debugger_slot_copies * slots : slots);
    } else if ((array->flags & ARRAY_LOCAL) && !(array->flags & (ARRAY_STATIC | ARRAY_PARAMETER))) {
        grow_data_area(local_frame_offset, (debugger_code && !redim) ? debugger_slot_copies * slots : slots);
    } else if (!(array->flags & ARRAY_FIELD)) {
        grow_data_area(global_data_offset, slots);
    }
}

// The size of a one-dimension array. A "," after it makes *n 2, a miscount
// reported by the caller.
bool compile_single_dimension(ArrayDimensions* dimensions, int32_t* n) {
    ArrayRecord* array = dimensions->array;
    dimensions->position = 1;
    if (!compile_integer_argument()) return false;
    // A comma after the only counted size makes n 2 for the dimension count recorded later.
    if (token_code == ',') *n = 2;
    if (operand_is_integer_constant()) {
        if (!constant_element_count(array, current_operand.constant, &dimensions->single_count)) return false;
        // A field array's sizes are its structure's: a Dim outside the
        // structure body does not change them.
        if (!dimensions->redim && !dimensions->field_base) {
            array->constant_sizes = nullptr;
            append_constant_size(array, 1, dimensions->single_count);
        }
    } else if (dimensions->constant_only) {
        set_error(ERROR_ARRAY_SIZE_NOT_LITERAL);
        return false;
    } else {
        // A size that is not a literal is left to the back end to keep.
        hooks()->keep_single_size(current_operand, expression_mode, dimensions);
    }
    return true;
}

// The sizes of an array of several dimensions, each handed to the back end
// (ReDim changes only the last; the debugger checks the others).
bool compile_dimension_list(ArrayDimensions* dimensions, int redeclared, int32_t n) {
    const ArrayHooks* h = hooks();
    ArrayRecord* array = dimensions->array;
    const bool redim = dimensions->redim != 0;
    // Only a first declaration starts the constant sizes again; a redeclaration keeps them.
    if (!redeclared) array->constant_sizes = nullptr;
    int32_t k = 0;
    for (;;) {
        k++;
        dimensions->position = k;
        if (!compile_integer_argument()) return false;
        bool last = token_code != ',';
        dimensions->size_constant = operand_is_integer_constant();
        if (dimensions->size_constant) {
            if (!constant_element_count(array, current_operand.constant, &dimensions->size_count)) return false;
            // Literal-only arrays only record their sizes. Otherwise Dim hands every size to the
            // back end, while ReDim hands over only the last size and checks the earlier ones only
            // when the debugger is on.
            if (dimensions->constant_only) {
                append_constant_size(array, k, dimensions->size_count);
            } else if (!redim || last) {
                h->store_dimension_size(current_operand, expression_mode, dimensions);
            } else if (debugger_code) {
                h->check_redim_size(current_operand, expression_mode, dimensions);
            }
        } else if (dimensions->constant_only) {
            set_error(ERROR_ARRAY_SIZE_NOT_LITERAL);
            return false;
        } else if (!redim || last) {
            h->store_dimension_size(current_operand, expression_mode, dimensions);
        } else if (debugger_code) {
            h->check_redim_size(current_operand, expression_mode, dimensions);
        }
        if (last || error_number) break;
    }
    // The sizes read must match the count that count_dimensions made before reading.
    if (k != n && !error_number) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    return true;
}

// The ")" after the sizes; a "," follows only in a statement that lists
// several items.
bool read_dimensions_end() {
    if (token_code != ')') {
        set_error(ERROR_DIM_SYNTAX);
        return false;
    }
    read_operator();
    if (error_number) return false;
    if (token_code != TOKEN_END) {
        // Only Define, Global, Protected and Static may list several items after a ")" with a
        // comma.
        bool list_allowed = declaration_mode == DECLARE_DEFINE || declaration_mode == DECLARE_GLOBAL ||
                            declaration_mode == DECLARE_PROTECTED || declaration_mode == DECLARE_STATIC;
        if (token_code != ',' || !list_allowed) {
            set_error(ERROR_GARBAGE_AT_END_OF_LINE);
            return false;
        }
    }
    return true;
}

// The dimension count, and the code (or static data) that sets the array
// up; an array declared with constant sizes is declared once.
void finish_array_dimensions(ArrayDimensions* dimensions, int redeclared, int32_t n) {
    ArrayRecord* array = dimensions->array;
    // A redeclaration must keep the number of dimensions.
    if (redeclared && array->dimension_count != n) {
        set_error(ERROR_SYNTAX);
        return;
    }
    array->dimension_count = n;
    if (!dimensions->constant_only) {
        hooks()->write_dimensions(current_operand, dimensions);
    } else if (redeclared) {
        set_error_format(ERROR_STATIC_ARRAY_DECLARED_TWICE, array_display_name(array));
    } else {
        // The static item grows from 8 bytes to the pointer plus one slot per dimension: 2
        // dimensions give 24.
        if (!in_structure && array->item && (array->flags & ARRAY_STATIC))
            static_cast<DataItem*>(array->item)->size = dimension_slot_bytes * n + dimension_slot_bytes;
        hooks()->write_dimensions(current_operand, dimensions);
    }
}

}  // namespace

// dimensions: "(" size {"," size} ")" after an array's name in Dim or ReDim
void compile_array_dimensions(ArrayRecord* array, int redim, int redeclared) {
    if (error_number) return;
    // The dimensions are counted before any size is compiled, so their slots can be reserved
    // first.
    int32_t n = count_dimensions();
    if (n > max_array_dimensions) {
        set_error_format(ERROR_ARRAY_DIMENSION_COUNT, array_display_name(array));
        return;
    }
    if (!redeclared) reserve_dimension_slots(array, n, redim);
    ArrayDimensions dimensions{};
    dimensions.array = array;
    dimensions.redim = redim;
    dimensions.count = n;
    dimensions.constant_only = declared_with_constant_sizes(array);
    // A field array's Dim outside its structure: the sizes may move the
    // structure's base.
    dimensions.field_base = (array->flags & ARRAY_FIELD) && !in_structure;
    dimensions.single_count = -1;
    // The push depth is restored after the end hook, so the back end's changes to it while sizes
    // are compiled do not outlast the declaration.
    int32_t saved_depth = array->saved_push_depth;
    hooks()->begin_dimension_sizes(&dimensions);
    bool compiled = n == 1 ? compile_single_dimension(&dimensions, &n) : compile_dimension_list(&dimensions, redeclared, n);
    if (!compiled || error_number) return;
    hooks()->end_dimension_sizes(&dimensions);
    array->saved_push_depth = saved_depth;
    if (!read_dimensions_end()) return;
    finish_array_dimensions(&dimensions, redeclared, n);
}

namespace {

// "()" after the array's name: the whole array, read as its element pointer.
void read_whole_array(ArrayRecord* array) {
    const ArrayHooks* h = hooks();
    // Steps over the ")" that the caller saw after the "(".
    parse_pointer++;
    read_operator();
    if (error_number) return;
    // A whole array has no element, so a following "\" is refused.
    if (token_code == '\\') {
        set_error_format(ERROR_MISSING_ARRAY_PARAMETERS, array_display_name(array));
        return;
    }
    const char* text = h->format_whole_array(array);
    if (error_number) return;
    set_operand_text(text);
    current_operand.kind = OPERAND_VARIABLE;
    current_operand.size = 8;
    // After "@" the pointer gives the array's data.
    current_operand.flags = OP_WHOLE_ARRAY;
    // Under "@", the operand is also marked as the container's slot.
    if (address_of_depth) current_operand.flags |= OP_CONTAINER_SLOT;
    current_variable = nullptr;
    backend->release_index_place(expression_mode);
}

// The element of `array` that `access` reached, as the current operand.
void set_element_operand(ArrayRecord* array, ElementAccess* access) {
    const ArrayHooks* h = hooks();
    current_type.code = array->element_type;
    current_type.size = array->element_size;
    current_type.structure = array->element_structure;
    int32_t size = array->element_size;
    uint32_t flags = 0;
    int32_t kind = OPERAND_VARIABLE;
    // Pointer and interface elements are handled as 8-byte values, but only pointer arrays mark
    // the operand as a pointer.
    if (array->flags & (ARRAY_POINTERS | ARRAY_INTERFACES)) {
        size = 8;
        if (array->flags & ARRAY_POINTERS) flags |= OP_POINTER;
    } else {
        shape_element_operand(array->element_type, &kind, &flags, &size);
    }
    // The element's format receives its size capped at 8.
    set_element_operand_text(h->format_element(access, size > 8 ? 8 : size), kind, size, flags);
    backend->release_index_place(expression_mode);
}

}  // namespace

void read_element_index_list(ArrayRecord* array) {
    const ArrayHooks* h = hooks();
    // A given type suffix must match the element type; a fixed-length string array also accepts
    // the string suffix.
    if (current_type.given) {
        bool same = current_type.code == array->element_type ||
                    (array->element_type == TYPE_FIXED_STRING && current_type.code == TYPE_STRING);
        if (!same) {
            set_error(ERROR_ARRAY_TYPE_DIFFERS);
            return;
        }
    }
    // An index place is taken before anything is read. The whole-array, element and field-chain
    // paths each release it when they finish.
    int32_t r = backend->take_index_place(expression_mode);
    if (token_code != '(') {
        set_error_format(ERROR_OPEN_PARENTHESIS_MISSING_AFTER_ARRAY, array_display_name(array));
        return;
    }
    skip_blanks();
    if (*parse_pointer == ')') {
        read_whole_array(array);
        return;
    }
    uint32_t saved_mode = expression_mode;
    CurrentType saved_type = current_type;
    const int32_t saved_depth = array->saved_push_depth;
    ElementAccess access{};
    access.array = array;
    access.register_index = r;
    // One index, or as many as the array has dimensions; a list of another
    // length is reported once it is read.
    const int32_t wanted = array->dimension_count <= 1 ? 1 : array->dimension_count;
    for (;;) {
        access.index++;
        h->open_element_index(&access);
        if (error_number) return;
        if (!compile_integer_argument()) return;
        // Indexes are handed to the hook in integer mode, and the caller's mode is restored after
        // the loop.
        expression_mode = MODE_INTEGER;
        access.last = wanted == 1 || token_code != ',' || access.index >= wanted;
        h->take_element_index(current_operand, expression_mode, &access);
        if (access.last || error_number) break;
    }
    if (error_number) return;
    if (wanted > 1 && (token_code == ',' || access.index != wanted)) {
        set_error_format(ERROR_ARRAY_DIMENSION_COUNT, array_display_name(array));
        return;
    }
    array->saved_push_depth = saved_depth;
    expression_mode = saved_mode;
    if (token_code != ')') {
        set_error(ERROR_CLOSE_PARENTHESIS_EXPECTED);
        return;
    }
    read_operator();
    if (error_number) return;
    current_type = saved_type;
    // A "\" after the element starts a field chain, and is allowed only when the element is a
    // structure.
    if (token_code == '\\') {
        if (array->element_type != TYPE_STRUCTURE || !array->element_structure) {
            set_error_format(ERROR_ARRAY_WITHOUT_STRUCTURE, array_display_name(array));
            return;
        }
        // A field chain (or a method call) from the element.
        std::string text = h->format_element(&access, 8);
        compile_element_field_chain(array->element_structure, text.c_str(), (array->flags & ARRAY_POINTERS) != 0);
        backend->release_index_place(expression_mode);
        return;
    }
    set_element_operand(array, &access);
}

std::vector<ArrayRecord*> list_scope_arrays() {
    return list_scope_records<ArrayRecord>(array_scopes, scope_array_list());
}

void share_array_into_scope(ArrayRecord* array) {
    // A second share does nothing. The first is noted in array_scopes, so the flag can be cleared
    // when the scope ends.
    if (array->flags & ARRAY_SHARED) return;
    array->flags |= ARRAY_SHARED;
    note_shared_container(array_scopes, array->module ? array->module->arrays : array_list, &array->link);
}

// Static arrays are unlinked but kept. Local arrays are deleted, and those with dimensions that
// are not parameters are freed, with the return value kept once before the first free. Other
// records only lose their shared flag.
void free_scope_arrays() {
    CursorList* list = scope_array_list();
    if (!list) return;
    const ArrayHooks* h = hooks();
    bool kept = false;
    for (ArrayRecord* array : list_scope_arrays()) {
        if (array->flags & ARRAY_STATIC) {
            // Unlinked but kept: its data item still refers to it.
            unlink_array(list, array);
        } else if (array->flags & ARRAY_LOCAL) {
            if (!(array->flags & ARRAY_PARAMETER) && array->dimension_count > 0) {
                if (!kept) h->emit_keep_return_value();
                kept = true;
                h->emit_free_array(array);
            }
            unindex_list_element(list, array_display_name(array), &array->link);
            list->current = &array->link;
            list_delete_current(list);
        } else {
            array->flags &= ~(uint32_t)ARRAY_SHARED;
        }
    }
    end_container_scope(array_scopes, list);
    // The cursor is reset, so the list is not left on a deleted node.
    list_reset_cursor(list);
}

bool compile_array_reference(const char* name) {
    ArrayRecord* array = find_array(name);
    if (!array || error_number) return false;
    read_element_index_list(array);
    return true;
}

void save_target_element_address() {
    element_address_saved = hooks()->emit_save_element_address(current_operand);
}

void reload_saved_element_address() {
    const ArrayHooks* h = hooks();
    if (element_address_saved) h->emit_reload_element_address();
}

void drop_saved_element_address() {
    const ArrayHooks* h = hooks();
    if (element_address_saved) h->emit_drop_element_address();
    element_address_saved = 0;
}

// ---------------------------------------------------------------------------
// Dim and ReDim

// dim_statement: ("Dim" | "ReDim") array_item {"," array_item}
// array_item: ["*"] name ["." type] "(" [expression {"," expression}] ")" | field_dim_statement
void compile_dim_statement(int32_t redim) {
    emit_statement_line_marker();
    pointer_flag = 0;
    // The keyword's reader may already have consumed a "*" as an operator; otherwise a "*" is
    // looked for after the blanks.
    bool star_read = token_code == '*';
    // Any other byte the keyword's reader took as an operator (the digit of
    // "1abc", a "$") cannot begin a name; nor can the statement's end after
    // the keyword (a comment or the next statement would be read for it).
    if (!star_read && token_code != TOKEN_NO_OPERATOR) {
        set_error(ERROR_ARRAY_NAME_START);
        return;
    }
    if (!star_read)
        skip_blanks();
    if (star_read || *parse_pointer == '*') {
        if (!star_read) parse_pointer++;
        pointer_flag = 1;
    }
    char* name_start = parse_pointer;
    read_token();
    if (error_number) return;
    // A word with a module prefix is resolved first, and it may not be followed by an operator.
    if (resolve_word_module_prefix()) refuse_word_operator();
    if (error_number) return;
    if (!identifier_start_chars[(unsigned char)statement_word[0]]) {
        set_error(ERROR_ARRAY_NAME_START);
        return;
    }
    // A name followed by "\" is an array field of a structured item. The parser rewinds to the
    // name, and one more byte onto the "*" for a pointer, so the field statement reads the whole
    // item again.
    if (token_code == '\\') {
        // "Dim b\a(n)": an array field of a structured item.
        parse_pointer = name_start;
        if (star_read || pointer_flag) parse_pointer--;
        compile_field_dim_statement(redim);
        return;
    }
    char name[STATEMENT_WORD_SIZE];
    // The name is copied before the type suffix is parsed, since parsing reads further tokens.
    snprintf(name, sizeof name, "%s", statement_word);
    parse_field_type(TYPE_SUFFIX_PLAIN);
    if (error_number) return;
    if (token_code != '(') {
        set_error(ERROR_DIM_SYNTAX);
        return;
    }
    // The item of a declaration statement keeps its mode (Global, Static, ...).
    declare_array(name, redim, nullptr);
}
