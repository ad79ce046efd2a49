// Calls in the C file. The front end compiles the arguments from the last
// to the first and hands each one over as the current operand; its C text
// is kept in the call's frame (nested calls get frames of their own). The
// call is written when the list is complete: arguments that are not plain
// names, numbers, literals or earlier results are hoisted, first to last,
// into "p<n>" locals of the parameter's type, so that C evaluates them in a
// fixed order; the result goes at once into a fresh "r<n>" local.
#include "backend_c/c_calls.h"
#include "backend_c/c_lists_maps.h"
#include "backend_c/c_arrays.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend_c/c_blocks.h"
#include "backend_c/c_compile_program.h"
#include "backend_c/c_conditions.h"
#include "backend_c/c_debugger.h"
#include "backend_c/c_expression_texts.h"
#include "backend_c/c_expressions.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_procedures.h"
#include "backend_c/c_strings.h"
#include "backend_c/c_structures.h"
#include "backend_c/c_type_names.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "forge/library_format.h"
#include "frontend/call_arguments.h"
#include "frontend/interface_calls.h"
#include "frontend/frontend_globals.h"
#include "frontend/imports.h"
#include "frontend/libraries.h"
#include "frontend/literal_strings.h"
#include "frontend/operand_state.h"
#include "frontend/procedures.h"
#include "frontend/strings.h"
#include "frontend/symbols.h"

int32_t pt_temporary_counter = 0;
std::vector<int32_t> pt_release_queue;
std::vector<CCallFrame> c_call_frames;
std::vector<CCallFrame> c_spare_call_frames;

namespace {

constexpr const char* pop_argument_text = "SYS_PopStringBasePositionValueNoUpdate()";

bool is_string_parameter(int type) { return type == TYPE_STRING || (type >= TYPE_P_ASCII && type <= TYPE_P_UTF8); }

// A library command that takes and returns floats as doubles.
bool command_double_mode(const CallRecord* call)
{
    const uint32_t both = LIBRARY_FLAG_DOUBLE | LIBRARY_FLAG_FLOAT;
    return call->callee_kind == CALLEE_LIBRARY && (call->result_flags & both) == both;
}

CCallFrame* frame_of(CallRecord* call)
{
    for (size_t i = c_call_frames.size(); i > 0; i--)
        if (c_call_frames[i - 1].call == call) return &c_call_frames[i - 1];
    return nullptr;
}

// The text that C may evaluate in any order: a number, a literal, an
// earlier result, a procedure name or a plain variable.
bool is_plain_argument(const std::string& text)
{
    if (text.empty()) return true;
    char c = text[0];
    if (c == '-' || (c >= '0' && c <= '9')) return true;
    if (text.size() < 2) return false;
    char second = text[1];
    if ((c == '_' && second == 'S') || (c == 'f' && second == '_')) return true;
    if (c == 'r' && second >= '0' && second <= '9') return true;
    return c == 'v' && second == '_' && std::memchr(text.data(), '(', text.size()) == nullptr;
}

// C type of a parameter for a hoisted argument.
std::string parameter_type_text(const CallRecord* call, int type)
{
    if (type == TYPE_FLOAT && command_double_mode(call)) return "double";
    return c_type_name(type);
}

void note_strings()
{
    if (no_output_depth) return;
    string_manager_used = 1;
    procedure_uses_strings = 1;
}

// "char *pt<k>=<function>(<text>);" for a pseudo-type parameter; the
// temporary is freed after the call.
std::string convert_string_argument(const char* function, CRuntimeRoutine routine, const std::string& text)
{
    int32_t k = pt_temporary_counter++;
    std::string line = "char *pt" + std::to_string(k) + "=" + function + "(" + text + ");";
    emit_line(line.c_str());
    if (!no_output_depth) c_runtime_used[routine] = 1;
    note_strings();
    pt_release_queue.push_back(k);
    return "pt" + std::to_string(k);
}

// The C text of a string argument; `more` when arguments before it are
// still to be built on the string stack.
std::string string_argument_text(CurrentOperand& operand, int type, bool more)
{
    bool literal = (operand.flags & OP_LITERAL) != 0;
    if (!literal && (operand.flags & OP_FIXED_STRING) && !(operand.flags & (OP_COMPUTED | OP_STRING_STACK))) {
        // A fixed string need not end with a terminator: a copy on the stack.
        c_copy_string_to_stack(operand, 1);
        operand.flags = OP_STRING | OP_COMPUTED;
    }
    bool on_stack = !literal && (operand.flags & (OP_COMPUTED | OP_STRING_STACK)) != 0;
    std::string text;
    if (literal) text = c_string_literal_name(static_cast<int32_t>(operand.constant));
    else if (on_stack) text = pop_argument_text;
    else text = operand.text;
    if (on_stack) {
        note_strings();
        if (more) emit_line(thread_safe ? "SYS_IncrementStringBasePosition();" : "ZD_StringBasePosition+=2;");
    }
    switch (type) {
    case TYPE_P_ASCII:
        return on_stack ? convert_string_argument("SYS_BufferToAscii", C_SYS_BufferToAscii, "SYS_PopStringBasePosition()")
                        : convert_string_argument("SYS_ToAscii", C_SYS_ToAscii, text);
    case TYPE_P_BSTR:
        return on_stack ? convert_string_argument("SYS_BufferToBSTR", C_SYS_BufferToBSTR, "SYS_PopStringBasePosition()")
                        : convert_string_argument("SYS_ToBSTR", C_SYS_ToBSTR, text);
    case TYPE_P_UTF8:
        return on_stack ? convert_string_argument("SYS_BufferToUTF8", C_SYS_BufferToUTF8, "SYS_PopStringBasePosition()")
                        : convert_string_argument("SYS_ToUTF8", C_SYS_ToUTF8, text);
    default:
        return text;
    }
}

// The C text of a numeric argument for a parameter type.
std::string numeric_argument_text(const CurrentOperand& operand, uint32_t mode, int type)
{
    std::string text = c_operand_text(operand, mode);
    bool floating = (operand.flags & OP_FLOAT) != 0;
    if (floating && type != TYPE_FLOAT && type != TYPE_DOUBLE)
        text = (type == TYPE_QUAD ? "SYS_BankerRoundQuad(" : "SYS_BankerRound(") + text + ")";
    // A pointer read as a float is its address as a number, as the x64 code
    // loads it; a typed pointer's C type converts to no float.
    constexpr std::string_view integer_cast = "(integer)";
    if ((type == TYPE_FLOAT || type == TYPE_DOUBLE) && (operand.flags & OP_POINTER) && !floating &&
        operand.kind != OPERAND_CONSTANT && !text.starts_with(integer_cast))
        text.insert(0, integer_cast);
    return text;
}

// An exported procedure takes no string position: it returns the address
// of its result.
bool returns_own_string(const CallRecord* call)
{
    return call->callee_kind != CALLEE_LIBRARY && (call->result_flags & PROC_DLL) != 0;
}

// The text itself, or the "p<n>" local of the type that it is hoisted into,
// appended to the argument list.
void append_hoisted_argument(std::string& list, const std::string& text, const std::string& type)
{
    int32_t n = p_temporary_counter++;
    char head[96];
    std::snprintf(head, sizeof head, " p%d=(", n);
    emit_line((type + head + type + ")" + text + ";").c_str());
    list += 'p';
    char number[24];
    list.append(number, c_write_decimal(number, n));
}

void append_argument(std::string& list, const std::string& text, const CallRecord* call, int type)
{
    if (is_plain_argument(text)) list += text;
    else append_hoisted_argument(list, text, parameter_type_text(call, type));
}

// "<name>(<arguments>)" into `out`, with the hoisting lines written first; a
// method call passes its object first.
void build_call_expression(std::string& out, const std::string& name, CCallFrame& frame)
{
    CallRecord* call = frame.call;
    out.assign(name);
    out += '(';
    const size_t list_start = out.size();
    if (call->callee_kind == CALLEE_INTERFACE) {
        if (is_plain_argument(frame.object)) out += frame.object;
        else append_hoisted_argument(out, frame.object, "integer");
    }
    for (int32_t i = 0; i < call->parameter_count; i++) {
        if (out.size() > list_start || i) out += ',';
        const std::string& text = frame.arguments[size_t(i)];
        if (frame.verbatim[size_t(i)]) out += text;
        else append_argument(out, text, call, call->parameter_types[i]);
    }
    if (call->result == CALL_RESULT_STRING && !returns_own_string(call)) {
        if (out.size() > list_start) out += ',';
        if (debugger_code) {
            int32_t n = p_temporary_counter++;
            char line[96];
            std::snprintf(line, sizeof line, "integer p%d=SYS_PopStringBasePosition();", n);
            emit_line(line);
            out += 'p';
            char number[24];
            out.append(number, c_write_decimal(number, n));
        } else {
            out += "SYS_PopStringBasePosition()";
        }
    }
    if (debugger_code && call->callee_kind == CALLEE_LIBRARY && (call->result_flags & LIBRARY_FLAG_DEBUGGERCHECK)) {
        std::string check = std::string("ZD_") + command_name(call->command) + "_DEBUG(" + out.substr(list_start) + ");";
        emit_line(check.c_str());
    }
    out += ')';
}

// Frees the converted pseudo-type arguments: the first parameter took the
// last number queued.
void release_pseudo_type_arguments(const CallRecord* call)
{
    for (int32_t i = 0; i < call->parameter_count; i++) {
        int type = call->parameter_types[i];
        if (type != TYPE_P_ASCII && type != TYPE_P_UTF8 && type != TYPE_P_BSTR) continue;
        if (pt_release_queue.empty()) return;
        int32_t k = pt_release_queue.back();
        pt_release_queue.pop_back();
        char line[96];
        if (type == TYPE_P_BSTR) {
            std::snprintf(line, sizeof line, "f_sysfreestring_(pt%d);", k);
            if (!no_output_depth) mark_imported_function_used("SysFreeString_", nullptr);
        } else {
            std::snprintf(line, sizeof line, "SYS_FreeStringNoCheck(pt%d);", k);
            if (!no_output_depth) c_runtime_used[C_SYS_FreeStringNoCheck] = 1;
        }
        emit_line(line);
    }
}

// The numbers already compiled for the calls still open (the arguments after
// the one being compiled) are read into locals of their parameter's type,
// "<type> r<n>=(<type>)<text>;", and so is the object of a method called
// through a field or an element, or the function value of a prototype field
// ("__auto_type r<n>=<object>;"): the x64 code has pushed them before the
// call that comes now.
void read_open_call_arguments()
{
    for (CCallFrame& frame : c_call_frames) {
        const CallRecord* call = frame.call;
        // An object or function value that is no variable was read before
        // the arguments (x64 pushes it below them); a variable is read at
        // the call, in both compilers.
        if (!frame.object.empty() && !call->object_variable && !call->prototype_variable &&
            !c_text_holds_settled_value(frame.object))
            frame.object = c_read_into_local(frame.object);
        for (int32_t i = frame.next_index + 1; i < call->parameter_count; i++) {
            std::string& text = frame.arguments[size_t(i)];
            if (!frame.numeric[size_t(i)] || c_text_holds_settled_value(text)) continue;
            std::string type = parameter_type_text(call, call->parameter_types[i]);
            std::string name = "r" + std::to_string(result_local_counter++);
            std::string line = type + " " + name + "=(" + type + ")" + text + ";";
            emit_line_of_length(line.data(), line.size());
            text = name;
        }
    }
}

// What the statement has read before the call that is written now is read
// into locals first: the Case values tested so far (a match leaves before
// the call), an assignment target's address, the left sides of open XOr
// operators, the values waiting in the slots, the open calls' numbers and
// the indexes of an element whose later index holds the call. A statement
// without such a call keeps its text.
void read_operands_before_call()
{
    if (error_number) return;
    c_test_case_values_before_call();
    c_read_target_address_before_call();
    c_read_xor_left_texts_before_call();
    c_read_live_slots_now();
    read_open_call_arguments();
    c_read_element_indexes_before_call();
}

// The object of the method call that begins next (one that is not a
// variable is named before the arguments).
std::string pending_object_text;

}  // namespace

void c_reset_call_state()
{
    pt_temporary_counter = 0;
    pt_release_queue.clear();
    c_call_frames.clear();
    pending_object_text.clear();
    c_kept_target = CKeptTarget();
    c_open_elements.clear();
}

const char* c_library_routine_name(const LibraryCommand* command)
{
    static std::string name;
    // /DYNAMICCPU: the pointer that the start-up code set to the variant.
    if (cpu_mode == cpu_mode_dynamic && (command->flags & LIBRARY_FLAG_PROCESSOR) && !(command->flags & LIBRARY_FLAG_LEFT_OUT))
        name = std::string("zdf_") + command_name(command);
    else
        name = std::string("ZD_") + command_name(command) + get_routine_suffix(command) + processor_suffix(command);
    return name.c_str();
}

void c_begin_call(CallRecord* call)
{
    c_round_pending_float_values();
    CCallFrame frame;
    if (!c_spare_call_frames.empty()) {
        frame = std::move(c_spare_call_frames.back());
        c_spare_call_frames.pop_back();
    }
    frame.call = call;
    frame.object.clear();
    frame.arguments.assign(size_t(call->parameter_count), std::string());
    frame.verbatim.assign(size_t(call->parameter_count), 0);
    frame.numeric.assign(size_t(call->parameter_count), 0);
    frame.next_index = call->parameter_count - 1;
    frame.pushed = 0;
    if (call->callee_kind == CALLEE_INTERFACE || call->target_text) {
        // The object of a method, or the function value of a field.
        frame.object = call->object_variable ? c_format_variable_operand(call->object_variable) : pending_object_text;
        pending_object_text.clear();
    }
    bool string_arguments = false;
    for (int32_t i = 0; i < call->parameter_count; i++)
        if (is_string_parameter(call->parameter_types[i]) || call->parameter_types[i] == PARAMETER_ANY) string_arguments = true;
    if (call->result == CALL_RESULT_STRING || string_arguments) {
        frame.pushed = 1;
        c_push_string_base_position();
    }
    // A string result starts at the saved position, which stays saved for
    // the reader of the result; the callee gets a second copy of it.
    if (call->result == CALL_RESULT_STRING) c_push_string_base_position();
    c_call_frames.push_back(std::move(frame));
}

void c_push_call_argument(CurrentOperand& operand, uint32_t mode, CallRecord* call, int type)
{
    CCallFrame* frame = frame_of(call);
    if (!frame || frame->next_index < 0) return;
    int32_t index = frame->next_index--;
    bool value_is_string = operand.kind == OPERAND_STRING || (operand.flags & OP_STRING);
    std::string text;
    if (value_is_string) text = string_argument_text(operand, type, index > 0);
    else text = numeric_argument_text(operand, mode, type);
    frame->arguments[size_t(index)] = text;
    frame->numeric[size_t(index)] = !value_is_string;
}

void c_push_container_argument(CurrentOperand& operand, CallRecord* call, int, int kind, void* record)
{
    CCallFrame* frame = frame_of(call);
    if (!frame || frame->next_index < 0) return;
    int32_t index = frame->next_index--;
    // A library command takes the list or map object (or the array's data),
    // a procedure of the source the container itself, by address.
    bool by_value = call->callee_kind == CALLEE_LIBRARY;
    std::string text;
    if (kind == TYPE_ARRAY) {
        auto* array = static_cast<ArrayRecord*>(record);
        text = by_value ? std::string(c_array_member(array)) + "a" : std::string(c_array_address(array));
    } else if (kind == TYPE_LIST) {
        auto* list = static_cast<ListRecord*>(record);
        if (by_value) text = std::string(c_list_member(list)) + "a";
        else text = (list->flags & CONTAINER_PARAMETER) ? std::string(c_format_list_address(list))
                                                         : "&" + std::string(c_format_list_address(list));
    } else {
        auto* map = static_cast<MapRecord*>(record);
        if (by_value) text = std::string(c_map_member(map)) + "a";
        else text = (map->flags & CONTAINER_PARAMETER) ? std::string(c_format_map_address(map))
                                                        : "&" + std::string(c_format_map_address(map));
    }
    // An address expression of a variable: passed as it stands.
    frame->arguments[size_t(index)] = text;
    frame->verbatim[size_t(index)] = 1;
}

void c_push_structure_argument(CallRecord* call, int type, StructureRecord* structure)
{
    CCallFrame* frame = frame_of(call);
    if (!frame || frame->next_index < 0) return;
    int32_t index = frame->next_index--;
    std::string text = "0";
    if (type == TYPE_STRUCTURE) {
        if (structure) text = std::to_string(structure->size);
    } else if (type == PARAMETER_STRUCTURE_POINTER) {
        // The parameter is declared as a pointer.
        if (structure) text = "(void*)" + std::to_string(structure->size);
    } else if (type == PARAMETER_STRUCTURE_DESCRIPTOR) {
        // The descriptor table (the front end passes none for a structure
        // without strings, arrays, lists or maps).
        if (structure) text = c_structure_map_name(structure);
    } else if (structure) {
        // A structure map, written for the marked structures.
        text = "sm_" + std::to_string(structure->id);
    }
    frame->arguments[size_t(index)] = text;
    frame->verbatim[size_t(index)] = 1;
}

void c_push_default_argument(CallRecord* call, int type, int64_t value)
{
    CCallFrame* frame = frame_of(call);
    if (!frame || frame->next_index < 0) return;
    int32_t index = frame->next_index--;
    std::string text;
    if (type == TYPE_STRING) {
        const char* literal;
        std::memcpy(&literal, &value, sizeof literal);
        text = (literal && literal[0]) ? c_string_literal_name(intern_literal_string(literal)) : "0";
    } else if (type == TYPE_FLOAT || type == TYPE_DOUBLE) {
        double real;
        std::memcpy(&real, &value, sizeof real);
        if (type == TYPE_FLOAT) real = static_cast<double>(static_cast<float>(real));
        text = c_float_literal(real);
    } else {
        text = c_decimal_text(value);
    }
    frame->arguments[size_t(index)] = text;
}

void c_finish_call(CurrentOperand& operand, CallRecord* call)
{
    CCallFrame* found = frame_of(call);
    if (!found) return;
    CCallFrame frame = std::move(*found);
    c_call_frames.erase(c_call_frames.begin() + (found - c_call_frames.data()));

    std::string name;
    switch (call->callee_kind) {
    case CALLEE_LIBRARY: name = c_library_routine_name(call->command); break;
    case CALLEE_IMPORTED: name = c_prototype_name(call->procedure); break;
    case CALLEE_PROTOTYPE:
        // The variable's value is the function, of the prototype's type.
        name = "((" + c_prototype_type_name(call->procedure) + ")" +
               (call->prototype_variable ? c_format_variable_operand(call->prototype_variable) : "(" + frame.object + ")") +
               ")";
        break;
    case CALLEE_INTERFACE:
        // Through the method table that the object points to.
        name = "(*" + frame.object + ")->" + c_interface_method_name(call->method);
        break;
    default: name = c_procedure_name(call->procedure); break;
    }
    // The call's value: "r<k>", "0" while output is off, nothing for a string.
    char result_text[24] = "";
    if (no_output_depth) {
        result_text[0] = '0';
        result_text[1] = 0;
    } else {
        static std::string expression;
        static std::string line;
        read_operands_before_call();
        build_call_expression(expression, name, frame);
        if (call->result == CALL_RESULT_STRING && returns_own_string(call)) {
            // The procedure leaves its result on its own string stack: the
            // caller copies it to the position it saved.
            int32_t k = result_local_counter++;
            emit_line(("void* r" + std::to_string(k) + "=" + expression + ";").c_str());
            emit_line("SYS_PopStringBasePositionUpdate();");
            emit_line(("SYS_CopyString(r" + std::to_string(k) + ");").c_str());
            if (!no_output_depth) c_runtime_used[C_SYS_CopyString] = 1;
            note_strings();
        } else if (call->result == CALL_RESULT_STRING) {
            expression += ';';
            emit_line_of_length(expression.data(), expression.size());
            note_strings();
        } else {
            const char* type = command_double_mode(call) ? "double"
                               : call->callee_kind == CALLEE_INTERFACE ? c_method_return_type(call->method)
                               : call->callee_kind == CALLEE_LIBRARY
                                   ? c_library_return_type(call->command)
                                   : c_procedure_return_type(call->result_flags, call->result_second_flags);
            int32_t k = result_local_counter++;
            result_text[0] = 'r';
            c_write_decimal(result_text + 1, k);
            // "<type> r<k>=<expression>;"
            line.assign(type);
            line += ' ';
            line += result_text;
            line += '=';
            line += expression;
            line += ';';
            emit_line_of_length(line.data(), line.size());
        }
        // The procedure's statements moved the debugger's line away.
        if (debugger_code && call->callee_kind == CALLEE_PROCEDURE) c_emit_debugger_set_line();
    }
    if (frame.pushed && call->result != CALL_RESULT_STRING) c_restore_string_base_position();
    release_pseudo_type_arguments(call);
    std::strcpy(operand.text, result_text);
    c_spare_call_frames.push_back(std::move(frame));
}

// ---------------------------------------------------------------------------
// Interface method calls: "<type> r<n>=(*<object>)->m_<method>(<object>,...);".

namespace {

void c_keep_interface_object(CallRecord*, const char* text) { pending_object_text = text ? text : ""; }

void c_finish_interface_call(CurrentOperand& operand, CallRecord* call) { c_finish_call(operand, call); }

void c_load_interface_method(CurrentOperand& operand, VariableRecord* object, const char* text, int32_t slot)
{
    std::string object_text = object ? c_format_variable_operand(object) : (text ? text : "");
    // Slot k of the table the object points to.
    std::string method = "(((integer*)(*" + object_text + "))[" + std::to_string(slot - 1) + "])";
    set_operand_text(operand, method.c_str(), method.size());
}

}  // namespace

const InterfaceCallHooks c_interface_call_hooks = {
    .keep_interface_object = c_keep_interface_object,
    .finish_interface_call = c_finish_interface_call,
    .load_interface_method = c_load_interface_method,
};
