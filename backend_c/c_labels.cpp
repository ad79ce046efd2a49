#include "backend_c/c_labels.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend_c/c_compile_program.h"
#include "backend_c/c_data_statements.h"
#include "backend_c/c_globals.h"
#include "backend_c/c_jumps.h"
#include "core/core_globals.h"
#include "core/cursor_list.h"
#include "core/memory_pools.h"
#include "core/output_buffers.h"
#include "frontend/labels.h"

CursorList* c_referenced_procedure_labels = nullptr;

namespace {

// One formatted line, lower-cased as a whole (A to Z only).
void emit_lowered(const char* format, ...)
{
    if (no_output_depth) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    for (char* p = line; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    emit_line(line);
}

template <typename Visit>
void for_each_label(CursorList* list, Visit visit)
{
    for (ListNode* node = list ? list->first : nullptr; node; node = node->next) visit(reinterpret_cast<LabelRecord*>(node));
}

bool is_data_label(const LabelRecord* label)
{
    return (label->flags & LABEL_DATA) != 0;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// "#define la_<name> (&&<label>)" for a code label: its own address, or
// its run's first label's.
void emit_code_label_address(const std::string& name)
{
    emit_lowered("#define la_%s (&&%s)", name.c_str(), c_label_run_first(lowered(name)).c_str());
}

// The C name of a label of the main code or of a module ("l_x", "m$l_x").
std::string outer_label_name(const LabelRecord* label)
{
    return label_symbol(label->module, nullptr, label->name);
}

// The code label of the main code or of a module whose C name is `name`.
bool is_outer_code_label_name(const std::string& name)
{
    for (CursorList* list : declared_label_lists()) {
        for (ListNode* node = list->first; node; node = node->next) {
            auto* label = reinterpret_cast<const LabelRecord*>(node);
            if (!is_data_label(label) && outer_label_name(label) == name) return true;
        }
    }
    return false;
}

// The C name of the label of the main code or of a module that a
// procedure's reference fell back to, when it is a code label; else "".
std::string outer_code_target(const LabelRecord* reference)
{
    std::string name = label_symbol(reference->module, nullptr, reference->name);
    return is_outer_code_label_name(name) ? name : std::string();
}

// A procedure's address of an outer code label: "&&label" is valid only in
// the function that holds the label, so the procedure reads the label's
// pointer "zd_la_<name>", which that function sets before the program's
// first line (c_emit_outer_label_pointers).
std::string note_outer_code_label(const std::string& name)
{
    if (std::find(c_outer_code_labels.begin(), c_outer_code_labels.end(), name) == c_outer_code_labels.end())
        c_outer_code_labels.push_back(name);
    return "zd_la_" + name;
}

}  // namespace

TextBuffer* c_deferred_declarations_buffer()
{
    return label_buffer;
}

void c_add_referenced_procedure_label(const char* module, const char* procedure, const char* name, uint16_t flags,
                                      int32_t data_offset)
{
    if (!c_referenced_procedure_labels) c_referenced_procedure_labels = create_list(sizeof(LabelRecord), 0);
    CursorList* list = c_referenced_procedure_labels;
    list->current = list->last;
    auto* label = static_cast<LabelRecord*>(list_add(list));
    std::memset(reinterpret_cast<char*>(label) + sizeof(ListNode), 0, sizeof(LabelRecord) - sizeof(ListNode));
    label->name = pool_strdup(name);
    label->flags = flags;
    label->data_offset = data_offset;
    label->module = module ? pool_strdup(module) : nullptr;
    label->procedure = pool_strdup(procedure);
}

void c_keep_procedure_labels()
{
    if (!label_scope_procedure || !procedure_labels) return;
    // The offsets of data labels declared after the procedure's last value.
    c_settle_data_labels();
    for_each_label(procedure_labels, [](LabelRecord* label) {
        c_add_referenced_procedure_label(label->module, label_scope_procedure, label->name, label->flags,
                                         label->data_offset);
    });
}

void c_emit_label_address_defines()
{
    // The offsets of labels declared after the last Data value.
    c_settle_data_labels();
    c_emit_comment("");
    // A module label carries its module.
    for (CursorList* list : declared_label_lists()) for_each_label(list, [](LabelRecord* label) {
        const char* name = label_symbol(label->module, nullptr, label->name);
        if (is_data_label(label)) {
            emit_lowered("#define %s %d", name, label->data_offset);
            emit_lowered("#define la_%s (&zd_data[%d])", name, label->data_offset);
        } else {
            emit_code_label_address(name);
        }
    });
}

void c_emit_label_defines()
{
    c_emit_comment("");
    for_each_label(c_referenced_procedure_labels, [](LabelRecord* label) {
        const char* procedure = label->procedure ? label->procedure : "";
        const char* name = label_symbol(label->module, procedure, label->name);
        if (is_data_label(label)) {
            emit_lowered("#define %s %d", name, label->data_offset);
            emit_lowered("#define la_%s (&zd_data[%d])", name, label->data_offset);
        } else {
            emit_code_label_address(name);
        }
    });
}

std::string c_label_address_text(const std::string& name)
{
    if (label_scope_procedure && is_outer_code_label_name(name)) return "(" + note_outer_code_label(name) + ")";
    return "la_" + name;
}

void c_settle_outer_label_addresses()
{
    for_each_label(main_label_references, [](LabelRecord* reference) {
        if (!(reference->flags & LABEL_FALLBACK) || !reference->procedure) return;
        std::string target = outer_code_target(reference);
        if (!target.empty()) note_outer_code_label(target);
    });
    // The main code's function sets the pointers from its labels' addresses.
    if (!c_outer_code_labels.empty()) c_note_label_address();
}

void c_emit_outer_label_pointers()
{
    for (const std::string& name : c_outer_code_labels) c_emit_linef("zd_la_%s=la_%s;", name.c_str(), name.c_str());
}

void c_emit_label_aliases()
{
    c_emit_comment("");
    for (const std::string& name : c_outer_code_labels) c_emit_linef("static void* zd_la_%s;", name.c_str());
    for_each_label(main_label_references, [](LabelRecord* reference) {
        if (!(reference->flags & LABEL_FALLBACK) || !reference->procedure) return;
        const char* alias = label_symbol(nullptr, reference->procedure, reference->name);
        const char* label = label_symbol(nullptr, nullptr, reference->name);
        emit_lowered("#define %s %s", alias, label);
        std::string target = outer_code_target(reference);
        if (!target.empty()) {
            emit_lowered("#define la_%s (zd_la_%s)", alias, target.c_str());
            return;
        }
        emit_lowered("#define la_%s (&zd_data[%s])", alias, label);
    });
}

void c_emit_module_label_aliases(const char* module)
{
    push_output_buffer(c_deferred_declarations_buffer());
    for_each_label(module_label_references, [module](LabelRecord* reference) {
        if (!(reference->flags & LABEL_FALLBACK) || !reference->procedure || !reference->module) return;
        if (!same_label_name(reference->module, module)) return;
        const char* alias = label_symbol(reference->module, reference->procedure, reference->name);
        const char* label = label_symbol(reference->module, nullptr, reference->name);
        emit_lowered("#define %s %s", alias, label);
        std::string target = outer_code_target(reference);
        if (!target.empty()) {
            emit_lowered("#define la_%s (%s)", alias, note_outer_code_label(target).c_str());
            return;
        }
        emit_lowered("#define la_%s (&zd_data[%s])", alias, label);
    });
    pop_output_buffer();
}
