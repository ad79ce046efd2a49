/*
 * Emits the x64 code that reaches structure fields through rbp, and collects its hooks in one
 * table for the front end. A chain starts by loading the structure base into rbp. For an indexed
 * field the base is pushed, the scaled index is built in a register, and the base is popped and
 * the index added. Pointer fields then reload rbp, and fixed offsets are added to it. The field is
 * then written as an rbp-relative operand.
 */
#include "backend_x64/emit_structure_fields.h"

#include <cstdio>
#include <cstring>

#include "backend_x64/debugger_output.h"
#include "backend_x64/emit_arith.h"
#include "backend_x64/emit_common.h"
#include "backend_x64/x64_globals.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "frontend/frontend_globals.h"
#include "frontend/operand_state.h"

namespace {

// Offsets up to this value go into the displacement of the load; larger ones are first added to
// rbp. For example, 40000 gives "ADD rbp,40000" and then "MOV rbp,[rbp]".
constexpr int64_t max_displacement = 32767;

void x64_emit_load_structure_base(const char* operand, int32_t is_pointer) {
    if (is_pointer) {
        emit_linef(" MOV rbp,%s", operand);
    } else {
        // Only the text from '[' onwards is used, so a size prefix is dropped: "qword [x]" becomes
        // "LEA rbp,[x]".
        const char* bracket = std::strchr(operand, '[');
        // An element already addressed by rbp needs no load.
        if (!bracket || std::strcmp(bracket, "[rbp]") != 0) emit_linef(" LEA rbp,%s", bracket ? bracket : operand);
    }
    procedure_uses_rbp = 1;
    if (!no_output_depth) forget_cached_list();
}

void x64_emit_keep_field_base() {
    emit_line(" PUSH rbp");
    // push_depth counts the bytes pushed. The matching POP in x64_emit_apply_field_index takes the
    // 8 back off.
    emitter_stack.push_depth += 8;
}

void x64_emit_scale_field_index(CurrentOperand& operand, uint32_t mode, int32_t r, int64_t element_size) {
    emit_load_operand(operand, mode, r);
    // An element size of 1 needs no multiply.
    if (element_size != 1) emit_integer_multiply_by_constant(element_size, r);
}

void x64_emit_apply_field_index(int32_t r) {
    emit_line(" POP rbp");
    emitter_stack.push_depth -= 8;
    emit_linef(" ADD rbp,%s", register_name(8, r));
}

void x64_emit_load_pointer_field(int64_t offset) {
    if (offset == 0) {
        emit_line(" MOV rbp,[rbp]");
    } else if (offset <= max_displacement) {
        emit_linef(" MOV rbp,[rbp+%lld]", (long long)offset);
    } else {
        emit_linef(" ADD rbp,%lld", (long long)offset);
        emit_line(" MOV rbp,[rbp]");
    }
    procedure_uses_rbp = 1;
}

void x64_emit_add_field_offset(int64_t offset) { emit_linef(" ADD rbp,%lld", (long long)offset); }

void x64_emit_field_check() { emit_line(" CALL _DBG_M"); }

const char* x64_format_field_operand(int32_t size, int64_t offset) {
    // The text is kept in one static buffer, so each call overwrites the text that the previous
    // call returned.
    static char text[96];
    const char* prefix = size > 0 ? size_prefix(size) : "";
    // A negative offset brings its own minus sign, so -8 gives "[rbp-8]".
    if (offset > 0) snprintf(text, sizeof text, "%s[rbp+%lld]", prefix, (long long)offset);
    else if (offset < 0) snprintf(text, sizeof text, "%s[rbp%lld]", prefix, (long long)offset);
    else snprintf(text, sizeof text, "%s[rbp]", prefix);
    return text;
}

// rbp moves to the structure that holds the container field.
void x64_emit_enter_container_field(int64_t offset) {
    if (offset) emit_linef(" ADD rbp,%lld", (long long)offset);
    procedure_uses_rbp = 1;
}

// Fields are reached by their offsets from rbp: their names play no part.
void x64_name_field(const FieldRecord*) {}
void x64_name_field_index(int64_t) {}

// Entering a container field only moved rbp, which the next chain loads
// anew: nothing is left to undo.
void x64_emit_leave_container_field(int32_t) {}

}  // namespace

const FieldHooks x64_field_hooks = {
    .emit_load_structure_base = x64_emit_load_structure_base,
    .emit_keep_field_base = x64_emit_keep_field_base,
    .emit_scale_field_index = x64_emit_scale_field_index,
    .emit_apply_field_index = x64_emit_apply_field_index,
    .emit_load_pointer_field = x64_emit_load_pointer_field,
    .emit_add_field_offset = x64_emit_add_field_offset,
    .emit_field_check = x64_emit_field_check,
    .emit_structure_array_check = x64_emit_structure_array_check,
    .format_field_operand = x64_format_field_operand,
    .name_field = x64_name_field,
    .name_field_index = x64_name_field_index,
    .emit_enter_container_field = x64_emit_enter_container_field,
    .emit_leave_container_field = x64_emit_leave_container_field,
};
