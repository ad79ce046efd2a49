// Labels and the jump statements that name them.
#include "frontend/labels.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/list_index.h"
#include "core/symbol_registry.h"
#include "frontend/blocks.h"
#include "frontend/expression_parts.h"
#include "frontend/expressions.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/modules.h"

CursorList* main_labels = nullptr;
CursorList* main_label_references = nullptr;
CursorList* procedure_labels = nullptr;
CursorList* procedure_label_references = nullptr;
CursorList* module_label_references = nullptr;
const char* label_scope_procedure = nullptr;
const char* label_scope_module = nullptr;

namespace {

// The first Gosub of the compilation (line -1: none) and whether a Return
// was compiled.
LabelRecord first_gosub;
bool return_compiled = false;

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == 0) return true;
    }
}

CursorList* labels_of(ModuleRecord* module)
{
    if (!module->labels) module->labels = create_list(sizeof(LabelRecord), 0);
    return module->labels;
}

CursorList* scope_labels()
{
    if (label_scope_procedure) return procedure_labels;
    return current_module ? labels_of(current_module) : main_labels;
}

const char* module_separator()
{
    return backend->label_module_separator;
}

// The name of a label declared at the level of `module` ("m.l_x").
std::string module_label_asm_name(const ModuleRecord* module, const char* name)
{
    return label_symbol(module_name(module), nullptr, name);
}

// Where a label's names part in its symbol: the module name's length above
// this shift, the procedure name's length + 1 (0: no procedure) below it
// (names are at most MAX_WORD_LENGTH bytes).
constexpr int label_module_part_shift = 16;

void append_lowered(std::string& out, const char* text)
{
    for (; text && *text; text++) out += fold(*text);
}

CursorList* scope_references()
{
    if (label_scope_procedure) return procedure_label_references;
    return label_scope_module ? module_label_references : main_label_references;
}

LabelRecord* append_label(CursorList* list)
{
    list->current = list->last;
    LabelRecord* record = static_cast<LabelRecord*>(list_add(list));
    std::memset(reinterpret_cast<char*>(record) + sizeof(ListNode), 0, sizeof(LabelRecord) - sizeof(ListNode));
    return record;
}

// The label of that name in a list of declared labels (indexed by name).
LabelRecord* find_in(CursorList* list, const char* name)
{
    return reinterpret_cast<LabelRecord*>(find_list_element(list, measure_key(name), [](ListNode*) { return true; }));
}

void emit_statement_marker()
{
    if (!line_markers_suppressed) backend->emit_line_marker("DBL");
}

// The first line of the statement (current_line stays there until the
// whole logical line is compiled).
int32_t reference_line()
{
    return current_line;
}

// Reports an error at the line and file of a label reference. The line is
// counted from 0, as current_line is while a statement compiles; the reader
// steps it to the printed line after the statement (and at the source end).
void report_at(const LabelRecord* place, int number, const char* name)
{
    continuation_count = 0;
    current_line = place->line;
    if (name) set_error_format(number, name);
    else set_error(number);
    if (place->file && error_number == number) {
        error_include_line = place->line + 1;
        std::snprintf(error_include_file, sizeof error_include_file, "%s", place->file);
    }
}

void report_missing_label(const LabelRecord* reference)
{
    report_at(reference, ERROR_LABEL_NOT_FOUND, reference->name);
}

// Checks one scope's references against its labels; moves fallback
// references of a procedure to the enclosing scope.
void check_scope(CursorList* labels, CursorList* references, bool in_procedure_scope)
{
    for (ListNode* node = references->first; node && !error_number; node = node->next) {
        LabelRecord* reference = reinterpret_cast<LabelRecord*>(node);
        if (find_in(labels, reference->name)) continue;
        if (in_procedure_scope && (reference->flags & LABEL_FALLBACK)) {
            CursorList* outer = label_scope_module ? module_label_references : main_label_references;
            LabelRecord* moved = append_label(outer);
            moved->name = reference->name;
            moved->flags = (reference->flags & LABEL_SKIP_CHECK) ? (LABEL_SKIP_CHECK | LABEL_FALLBACK) : LABEL_FALLBACK;
            moved->line = reference->line;
            moved->file = reference->file;
            moved->module = reference->module;
            moved->procedure = pool_strdup(label_scope_procedure);
            continue;
        }
        if (reference->flags & LABEL_SKIP_CHECK) continue;
        report_missing_label(reference);
    }
}

// Reads the label name after Goto or Gosub and records the reference;
// returns the assembly name, or null after an error.
const char* read_jump_target()
{
    read_token();
    // A word after the label ("Goto a b") is garbage, not an operator.
    if (error_number) return nullptr;
    if (statement_word[0] == 0) {
        set_error(ERROR_SYNTAX);
        return nullptr;
    }
    emit_statement_marker();
    static std::string target;
    // A back end whose labels belong to their function finds a jump's
    // label in the procedure alone.
    target = resolve_label_reference(true, !backend->outer_label_jumps);
    if (error_number) return nullptr;
    if (token_code != TOKEN_END) {
        set_error(ERROR_GARBAGE_AT_END_OF_LINE);
        return nullptr;
    }
    return target.c_str();
}

}  // namespace

void create_label_lists()
{
    main_labels = create_list(sizeof(LabelRecord), 0);
    main_label_references = create_list(sizeof(LabelRecord), 0);
    procedure_labels = create_list(sizeof(LabelRecord), 0);
    procedure_label_references = create_list(sizeof(LabelRecord), 0);
    module_label_references = create_list(sizeof(LabelRecord), 0);
    label_scope_procedure = nullptr;
    label_scope_module = nullptr;
    first_gosub = LabelRecord{};
    first_gosub.line = -1;
    return_compiled = false;
}

LabelRecord* find_label(const char* name)
{
    return find_in(scope_labels(), name);
}

std::vector<CursorList*> declared_label_lists()
{
    std::vector<CursorList*> lists;
    if (main_labels) lists.push_back(main_labels);
    if (!module_table) return lists;
    hash_reset_iterator(module_table);
    while (HashEntry* entry = hash_next(module_table)) {
        auto* module = reinterpret_cast<ModuleRecord*>(entry);
        if (module != main_module && module->labels) lists.push_back(module->labels);
    }
    return lists;
}

bool same_label_name(const char* a, const char* b)
{
    return a && b && same_name(a, b);
}

ModuleRecord* find_module_label(const char* name)
{
    if (ModuleRecord* module = explicit_module) {
        explicit_module = nullptr;
        LabelRecord* label = find_in(module->labels, name);
        if (!label || !((label->flags & LABEL_PUBLIC) || module == current_module)) {
            set_error_format(ERROR_MODULE_ITEM_NOT_PUBLIC, name);
            return nullptr;
        }
        return module;
    }
    ModuleRecord* result = current_module;
    for (ListNode* node = modules_in_use ? modules_in_use->first : nullptr; node; node = node->next) {
        ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
        if (module == current_module) continue;
        LabelRecord* label = find_in(module->labels, name);
        if (label && (label->flags & LABEL_PUBLIC)) result = module;
    }
    return result;
}

std::string resolve_label_reference(bool record, bool own_scope_only)
{
    bool prefixed = token_code == TOKEN_MODULE_SEPARATOR;
    if (prefixed) {
        resolve_module_prefix(statement_word);
        // A word after the label is the caller's garbage, not an operator.
        if (error_number) return {};
        if (!statement_word[0]) {
            set_error(ERROR_SYNTAX);
            return {};
        }
    }
    std::string name = statement_word;
    ModuleRecord* module = find_module_label(name.c_str());
    if (error_number) return {};
    // A label of another module, or one the prefix names, is declared
    // already; the current scope's own labels are checked when it ends.
    if (prefixed || module != current_module) return module_label_asm_name(module, name.c_str());
    if (record) add_label_reference(name.c_str(), label_scope_procedure && !own_scope_only ? LABEL_FALLBACK : 0);
    return make_label_asm_name(name.c_str());
}

const char* label_symbol(const char* module, const char* procedure, const char* name)
{
    // The label is its module, procedure and name; the text joined from
    // them may be another label's or too long, and then the registry gives
    // the label a symbol of its own. The text is kept between calls only for
    // its room.
    static std::string text;
    text.clear();
    size_t module_length = 0;
    if (module) {
        append_lowered(text, module);
        module_length = text.size();
        text += module_separator();
    }
    size_t procedure_part = 0;
    if (procedure) {
        text += "ll_";
        size_t start = text.size();
        append_lowered(text, procedure);
        procedure_part = text.size() - start + 1;
        text += '_';
    } else {
        text += "l_";
    }
    append_lowered(text, name);
    uint32_t parts = uint32_t(module_length << label_module_part_shift | procedure_part);
    return claim_symbol(SymbolOwner{SymbolKind::label, parts}, text, backend->label_symbol_heads);
}

const char* make_label_asm_name(const char* name)
{
    return label_symbol(label_scope_module, label_scope_procedure, name);
}

LabelRecord* label_declare(const char* name)
{
    if (find_label(name)) {
        set_error(ERROR_DUPLICATE_LABEL);
        return nullptr;
    }
    std::string asm_name = make_label_asm_name(name);
    CursorList* labels = scope_labels();
    LabelRecord* label = append_label(labels);
    label->name = pool_strdup(name);
    index_list_element(labels, label->name, &label->link);
    label->line = reference_line();
    label->file = current_include_name ? pool_strdup(current_include_name) : nullptr;
    label->module = label_scope_module ? pool_strdup(label_scope_module) : nullptr;
    // A DeclareModule section's labels are public.
    if (current_module && !label_scope_procedure && module_section_state() == MODULE_SECTION_DECLARATION) label->flags |= LABEL_PUBLIC;
    if (in_datasection) {
        label->flags |= LABEL_DATA;
        emit_data_text((asm_name + ":\n").c_str());
    } else {
        backend->emit_code_label(asm_name.c_str());
    }
    return label;
}

LabelRecord* add_label_reference(const char* name, uint16_t flags)
{
    LabelRecord* reference = append_label(scope_references());
    reference->name = pool_strdup(name);
    reference->flags = flags;
    reference->line = reference_line();
    reference->file = current_include_name ? pool_strdup(current_include_name) : nullptr;
    reference->module = label_scope_module ? pool_strdup(label_scope_module) : nullptr;
    return reference;
}

void compile_label_name(const char* name)
{
    // The statement is "name:" with nothing between the name and the colon.
    if (parse_pointer < statement_start + 2 || parse_pointer[-1] != ':' || parse_pointer[-2] == ' ' ||
        parse_pointer[-2] == '\t') {
        set_error(ERROR_SYNTAX);
        return;
    }
    label_declare(name);
}

void labels_enter_procedure(const char* name)
{
    label_scope_procedure = pool_strdup(name);
    list_clear(procedure_labels);
    list_clear(procedure_label_references);
}

void labels_end_procedure()
{
    labels_check_references();
    list_clear(procedure_labels);
    list_clear(procedure_label_references);
    label_scope_procedure = nullptr;
}

void labels_check_references()
{
    if (label_scope_procedure) check_scope(procedure_labels, procedure_label_references, true);
    else check_scope(main_labels, main_label_references, false);
}

void check_label_references()
{
    if (!main_labels) return;
    check_scope(main_labels, main_label_references, false);
}

void labels_end_module()
{
    if (!current_module || !label_scope_module || !module_label_references) return;
    CursorList* labels = labels_of(current_module);
    for (ListNode* node = module_label_references->first; node && !error_number; node = node->next) {
        LabelRecord* reference = reinterpret_cast<LabelRecord*>(node);
        if (!same_label_name(reference->module, label_scope_module) || find_in(labels, reference->name)) continue;
        if (reference->flags & LABEL_SKIP_CHECK) continue;
        report_missing_label(reference);
    }
    if (error_number) return;
    backend->emit_module_label_aliases(label_scope_module);
    // The module's references are settled.
    list_reset_cursor(module_label_references);
    while (LabelRecord* reference = static_cast<LabelRecord*>(list_next(module_label_references))) {
        if (same_label_name(reference->module, label_scope_module)) list_delete_current(module_label_references);
    }
}

void emit_label_aliases()
{
    if (commented_output) emit_comment(";");
    for (ListNode* node = main_label_references ? main_label_references->first : nullptr; node; node = node->next) {
        LabelRecord* reference = reinterpret_cast<LabelRecord*>(node);
        if (!(reference->flags & LABEL_FALLBACK) || !reference->procedure) continue;
        std::string line = std::string("define ") + label_symbol(nullptr, reference->procedure, reference->name) + " " +
                           label_symbol(nullptr, nullptr, reference->name);
        if (commented_output) emit_comment(line.c_str());
        emit_line(line.c_str());
    }
}

void emit_module_label_aliases(const char* module)
{
    push_output_buffer(label_buffer);
    for (ListNode* node = module_label_references->first; node; node = node->next) {
        LabelRecord* reference = reinterpret_cast<LabelRecord*>(node);
        if (!(reference->flags & LABEL_FALLBACK) || !reference->procedure || !same_label_name(reference->module, module))
            continue;
        std::string line = std::string("define ") + label_symbol(module, reference->procedure, reference->name) + " " +
                           label_symbol(module, nullptr, reference->name);
        emit_line(line.c_str());
    }
    pop_output_buffer();
}

// ---------------------------------------------------------------------------
// Jump statements.

// goto_statement: "Goto" label
void compile_goto_statement(int32_t)
{
    const char* target = read_jump_target();
    if (!target) return;
    backend->emit_goto(target);
}

// gosub_statement: "Gosub" label
void compile_gosub_statement(int32_t)
{
    if (in_procedure) {
        set_error(ERROR_GOSUB_INSIDE_PROCEDURE);
        return;
    }
    if (first_gosub.line < 0) {
        first_gosub.line = reference_line();
        first_gosub.file = current_include_name ? pool_strdup(current_include_name) : nullptr;
    }
    const char* target = read_jump_target();
    if (!target) return;
    std::string label = target;
    backend->emit_gosub(label.c_str());
}

// return_statement: "Return"
void compile_return_statement(int32_t)
{
    if (in_procedure) {
        set_error(ERROR_GOSUB_INSIDE_PROCEDURE);
        return;
    }
    return_compiled = true;
    emit_statement_marker();
    backend->emit_return_from_gosub();
}

void check_gosub_return()
{
    if (first_gosub.line < 0 || return_compiled) return;
    report_at(&first_gosub, ERROR_GOSUB_WITHOUT_RETURN, nullptr);
}

// fakereturn_statement: "FakeReturn"
void compile_fakereturn_statement(int32_t)
{
    // A subroutine that leaves through FakeReturn and Goto has its return.
    return_compiled = true;
    emit_statement_marker();
    backend->emit_fake_return();
}

// end_statement: "End" [expression]
void compile_end_statement(int32_t)
{
    if (dll_mode) {
        set_error_format(ERROR_COMMAND_NOT_IN_DLL, "End");
        return;
    }
    emit_statement_marker();
    bool with_value = !(token_code == TOKEN_END);
    if (with_value) {
        // The byte after the keyword was read as its operator: the value
        // starts there. A float value stays on the x87 stack for the store.
        bool operator_word = token_code >= TOKEN_TO && token_code <= TOKEN_OR;
        if (!operator_word && parse_pointer > statement_start) parse_pointer--;
        if (!compile_expression(EXPR_RESET_REGISTERS | EXPR_KEEP_FPU_RESULT, 0)) {
            // Text that does not read as a value ("End ()") is garbage
            // after the keyword, whose value is optional.
            if (error_number == ERROR_SYNTAX) {
                clear_error_state();
                set_error(ERROR_GARBAGE_AT_END_OF_LINE);
            }
            return;
        }
        // The exit code is a number: a string's text has none, and its
        // address is not the same from one build to the next.
        if (current_operand.kind == OPERAND_STRING || (current_operand.flags & OP_STRING)) {
            set_error_format(ERROR_NUMBER_EXPECTED_NOT_STRING, "End");
            return;
        }
        if (refuse_structure_as_number()) return;
    }
    backend->emit_end_statement(current_operand, expression_mode, with_value ? 1 : 0);
}
