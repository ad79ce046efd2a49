// Macros: the macro tables, the Macro ... EndMacro capture, the expansion of
// a statement's macros into the expansion buffer, UndefineMacro and the
// "Macro.out" file written when an error stops an expanded statement.
//
// An expansion is built in a growing text first and then copied into the
// expansion buffer, so a runaway expansion is stopped by its size before it
// can pass the buffer's end.
#include "frontend/macros.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_globals.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/modules.h"
#include "frontend/variables.h"
#include "frontend/statement_dispatcher.h"
#include "platform/platform.h"

// The global macro table. It is searched when no module section is open, and define_macro adds to
// it whenever the current module has no macro table of its own. free_user_macros strips its
// non-resident records between compilations.
HashTable* macro_table = nullptr;
// Macros defined in module tables this compilation (the module tables go
// with the compilation); with none anywhere, statements skip the expander.
static int64_t module_macros_defined = 0;
// Entries are ResidentMacroReference records that point at resident macros. It is consulted only
// inside a module section, ahead of the current module's table, and reset_macro_state walks it to
// zero expansion counts.
HashTable* resident_macro_table = nullptr;
// The macro whose body capture_macro_body is collecting. define_macro sets it, and at EndMacro it
// receives the captured body and is cleared.
MacroRecord* macro_being_defined = nullptr;

// Skips a string literal or character constant at p (p at its opening
// quote); in a string opened by ~" a backslash escapes the next byte.
const char* skip_quoted(const char* start_of_text, const char* p)
{
    char quote = *p;
    // Escaping applies only to a double quote directly after '~'; the p > start_of_text test keeps
    // p[-1] from reading before the text. In ~"a\"b" the backslash keeps the inner quote inside
    // the string.
    bool escaped = quote == '"' && p > start_of_text && p[-1] == '~';
    p++;
    // An unterminated literal ends at the line end or NUL instead of running into the next line.
    while (*p && *p != quote && *p != '\r' && *p != '\n') {
        // The p[1] test keeps a final backslash from skipping past the terminating NUL.
        if (escaped && *p == '\\' && p[1]) {
            p++;
        }
        p++;
    }
    // Only a real closing quote is consumed; otherwise p is left on the line end or NUL.
    if (*p == quote) {
        p++;
    }
    return p;
}

namespace {

// Holds macro_buffer_size + 2 bytes from init_macros. Expansions are appended one after another,
// each followed by two NULs.
char* expansion_buffer = nullptr;
// Next free byte of the buffer. It returns to the buffer's start in reset_macro_state and can be
// moved back through set_macro_expansion_write_position.
char* expansion_write = nullptr;
// Length of the last expansion without its two NULs, read by write_macro_out_file.
int64_t macro_expansion_length = 0;
// Set once Macro.out has been handled, so it is written at most once per compilation.
int32_t macro_out_written = 0;
// The body of the macro being captured, statements separated by 0x01.
std::string captured_body;
// The statement captured last ended at its ':' and more of the logical line
// followed: an EndMacro right after it stands on the same line as the body
// (`Macro X : a = 1 : EndMacro`), whose closing ':' is then no part of it.
bool body_closed_by_separator = false;

// Nesting of expansions (a macro call inside an argument inside a body ...);
// deeper is refused rather than risking the stack.
constexpr int max_expansion_depth = 256;

inline unsigned char byte_of(const char* p)
{
    // The unsigned value lets bytes above 127 index the 256-entry tables without going negative.
    return static_cast<unsigned char>(*p);
}

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool same_name(const char* a, const char* b)
{
    // Case is ignored by comparing through uppercase_table. Both names must also end together:
    // "abc" against "ABCD" is false because b still has a byte.
    for (; *a && *b; a++, b++) {
        if (uppercase_table[byte_of(a)] != uppercase_table[byte_of(b)]) {
            return false;
        }
    }
    return *a == 0 && *b == 0;
}

bool same_name(const std::string& a, const char* b)
{
    return same_name(a.c_str(), b);
}

MacroRecord* find_in(HashTable* table, const char* name)
{
    // A module without a macro table simply yields no macro.
    return table ? reinterpret_cast<MacroRecord*>(hash_find(table, name)) : nullptr;
}

// The lookup without an explicit module: modules in use (public macros),
// then the global table outside module sections, or the resident macros and
// the current module's table inside one.
MacroRecord* find_macro_in_scope(const char* name)
{
    // Public macros of the modules in use come first, in list order; a non-public macro of the
    // name there is passed over.
    if (modules_in_use) {
        for (ListNode* node = modules_in_use->first; node; node = node->next) {
            ModuleRecord* module = reinterpret_cast<ModuleUse*>(node)->module;
            MacroRecord* macro = find_in(module->macros, name);
            if (macro && (macro->flags & macro_flag_public)) {
                return macro;
            }
        }
    }
    if (!current_module) {
        return find_in(macro_table, name);
    }
    // Resident macros shadow the current module's own macros; the reference is unwrapped to its
    // MacroRecord.
    if (resident_macro_table) {
        HashEntry* reference = hash_find(resident_macro_table, name);
        if (reference) {
            return reinterpret_cast<ResidentMacroReference*>(reference)->macro;
        }
    }
    return find_in(current_module->macros, name);
}

// A macro named after an explicit module prefix: only public ones.
MacroRecord* find_macro_in_module(ModuleRecord* module, const char* name)
{
    MacroRecord* macro = find_in(module->macros, name);
    // A non-public match raises an error naming it, instead of a silent miss, so callers must
    // check error_number after a null result.
    if (macro && !(macro->flags & macro_flag_public)) {
        set_error_format_always(ERROR_MODULE_ITEM_NOT_PUBLIC, name);
        return nullptr;
    }
    return macro;
}

bool is_name_start(unsigned char c)
{
    return identifier_chars[c] != 0;
}

// Reads a name (name characters and an optional '$') at p.
const char* read_name(const char* p, std::string& name)
{
    name.clear();
    while (identifier_chars[byte_of(p)]) {
        name += *p++;
    }
    // Only one trailing '$' is taken: "a$b" reads "a$" and stops at 'b'.
    if (*p == '$') {
        name += *p++;
    }
    return p;
}

// ---------------------------------------------------------------------------
// Expansion.

struct ExpansionContext {
    MacroRecord* macro;                    // the macro whose body is expanded, or null
    const std::vector<std::string>* arguments;  // its arguments, already expanded
};

bool expansion_too_big(const std::string& out)
{
    // Called after each replacement, so a runaway expansion is stopped as soon as the text
    // outgrows the buffer; the error ends the whole expansion.
    if (static_cast<int64_t>(out.size()) > macro_buffer_size) {
        set_error_always(ERROR_MACRO_TOO_BIG);
        return true;
    }
    return false;
}

bool expand_text(const char* text, const ExpansionContext& context, std::string& out, int depth, int* replaced);

// Expands a macro's body with its arguments into out.
bool expand_body(MacroRecord* macro, const std::vector<std::string>& arguments, std::string& out, int depth,
                 int* replaced)
{
    // The flag stays set while the body expands, so a body that reaches its own macro again fails
    // here instead of recursing. It is cleared before returning even when the expansion failed.
    if (macro->flags & macro_flag_expanding) {
        set_error_always(ERROR_MACRO_ENDLESS_RECURSION);
        return false;
    }
    macro->flags |= macro_flag_expanding;
    // The count rises before the body expands, so MacroExpandedCount reads 1 in the first
    // expansion.
    macro->expansion_count++;
    ExpansionContext inner{macro, &arguments};
    bool ok = expand_text(macro->body ? macro->body : "", inner, out, depth + 1, replaced);
    macro->flags &= ~macro_flag_expanding;
    return ok;
}

// Reads the arguments of a macro call; p is just after '('. Returns the
// position after ')' or null on error.
const char* read_call_arguments(MacroRecord* macro, const char* text, const char* p,
                                const ExpansionContext& context, std::vector<std::string>& arguments, int depth,
                                int* replaced)
{
    const char* name = macro->entry.key;
    const char* q = p;
    while (is_blank(*q)) {
        q++;
    }
    // "M()" with nothing inside is accepted only when every parameter is optional.
    if (*q == ')') {
        if (macro->parameter_count - macro->optional_count > 0) {
            set_error_format_always(ERROR_NOT_ENOUGH_MACRO_PARAMETERS, name);
            return nullptr;
        }
    } else {
        for (;;) {
            while (is_blank(*q)) {
                q++;
            }
            const char* start = q;
            // '(' and '[' open nesting, and a ')' at nesting 0 ends the list. In M(f(1,2), b) the
            // first comma is at nesting 1, so the first argument is "f(1,2)".
            int nesting = 0;
            for (;;) {
                char c = *q;
                // An argument may not run past a line end, a statement separator or a ';' comment:
                // the call must close within its statement.
                if (c == 0 || c == '\r' || c == '\n' || c == STATEMENT_SEPARATOR || c == ';') {
                    set_error_always(ERROR_CLOSE_PARENTHESIS_EXPECTED);
                    return nullptr;
                }
                // Quoted text is skipped whole, so commas and parentheses inside strings neither
                // split nor close arguments.
                if (c == '"' || c == '\'') {
                    q = skip_quoted(text, q);
                    continue;
                }
                if (c == '(' || c == '[') {
                    nesting++;
                } else if (c == ']' && nesting > 0) {
                    nesting--;
                } else if (c == ')') {
                    if (nesting == 0) {
                        break;
                    }
                    nesting--;
                } else if (c == ',' && nesting == 0) {
                    break;
                }
                q++;
            }
            const char* end = q;
            // Trailing blanks are trimmed here, leading ones were skipped before start, so M(a, )
            // and M(a,,b) both end in the empty-argument error.
            while (end > start && is_blank(end[-1])) {
                end--;
            }
            if (end == start) {
                set_error_always(ERROR_EMPTY_MACRO_PARAMETER);
                return nullptr;
            }
            // Checked before expanding the argument, so a surplus argument fails before any work
            // is spent on it.
            if (static_cast<int32_t>(arguments.size()) >= macro->parameter_count) {
                set_error_format_always(ERROR_TOO_MANY_PARAMETERS, name);
                return nullptr;
            }
            // The argument is expanded where it is written: with the
            // parameters of the macro whose body holds the call.
            std::string raw(start, end);
            std::string expanded;
            if (!expand_text(raw.c_str(), context, expanded, depth + 1, replaced)) {
                return nullptr;
            }
            arguments.push_back(expanded);
            // q stands on ',' or ')': ')' ends the list, ',' is stepped over for the next
            // argument.
            if (*q == ')') {
                break;
            }
            q++;
        }
    }
    q++;  // ')'
    int32_t mandatory = macro->parameter_count - macro->optional_count;
    if (static_cast<int32_t>(arguments.size()) < mandatory) {
        set_error_format_always(ERROR_NOT_ENOUGH_MACRO_PARAMETERS, name);
        return nullptr;
    }
    // Missing optional arguments come from default_texts, indexed from the first optional
    // parameter. With 3 parameters, 1 optional and 2 given, mandatory is 2 and the third gets
    // default_texts[0]. Defaults are taken as written, without the expansion given arguments go
    // through.
    while (static_cast<int32_t>(arguments.size()) < macro->parameter_count) {
        int32_t index = static_cast<int32_t>(arguments.size()) - mandatory;
        arguments.emplace_back(macro->default_texts[index]);
    }
    return q;
}

// After a replaced item: a '#' joins the replacement with what follows; a
// blank or tab becomes one blank.
const char* after_replacement(const char* p, std::string& out, bool* join)
{
    // The '#' is dropped and *join marks the next name as joined: with x replaced by "abc", x#_end
    // gives "abc_end".
    if (*p == '#') {
        *join = true;
        return p + 1;
    }
    // A run of blanks after a replacement collapses to a single blank.
    if (is_blank(*p)) {
        out += ' ';
        while (is_blank(*p)) {
            p++;
        }
    }
    return p;
}

// What a step of the expansion made of the name at the read position.
enum class ItemResult { not_replaced, replaced, failed };

// Copies the item at *p when it is no name: a quoted text, a comment (which
// runs to the next statement of the expansion) or a single byte. False when
// a name starts there.
bool copy_text_item(const char* text, const char** p, std::string& out, bool* joined)
{
    const char* at = *p;
    char c = *at;
    if (c == '"' || c == '\'') {
        const char* end = skip_quoted(text, at);
        out.append(at, end);
        *p = end;
        *joined = false;
        return true;
    }
    if (c == ';') {
        const char* end = at;
        // A ';' comment is copied unchanged up to the next separator or line end, so names inside
        // it are never expanded.
        while (*end && *end != STATEMENT_SEPARATOR && *end != '\r' && *end != '\n') {
            end++;
        }
        out.append(at, end);
        *p = end;
        return true;
    }
    // Any other byte that cannot start a name is copied alone and ends a pending join.
    if (!is_name_start(byte_of(at))) {
        out += c;
        *p = at + 1;
        *joined = false;
        return true;
    }
    return false;
}

// A parameter of the body being expanded (with the module prefix written
// before it) or its MacroExpandedCount, replaced by its text.
ItemResult replace_body_word(const ExpansionContext& context, const std::string& name, const ModuleRecord* prefix,
                             const std::string& prefix_text, const char** p, std::string& out, bool* joined,
                             int* replaced)
{
    int32_t found = -1;
    // Parameters are matched case-insensitively in declaration order; the first match wins.
    for (int32_t i = 0; i < context.macro->parameter_count; i++) {
        if (same_name(name, context.macro->parameter_names[i])) {
            found = i;
            break;
        }
    }
    if (found >= 0 && found < static_cast<int32_t>(context.arguments->size())) {
        // A module prefix written before a parameter is kept: mod::P with P replaced by "x" gives
        // "mod::x".
        out += prefix_text;
        out += (*context.arguments)[found];
        (*replaced)++;
        *p = after_replacement(*p, out, joined);
        return expansion_too_big(out) ? ItemResult::failed : ItemResult::replaced;
    }
    // Without a module prefix, MacroExpandedCount becomes the current macro's count; in its third
    // expansion it reads "3".
    if (!prefix && same_name(name, "MacroExpandedCount")) {
        out += std::to_string(context.macro->expansion_count);
        (*replaced)++;
        *p = after_replacement(*p, out, joined);
        return ItemResult::replaced;
    }
    return ItemResult::not_replaced;
}

// A macro named in the text, *p just after its name. One with parameters
// is expanded only when "(" follows (its arguments are read and expanded
// first); named without a call it is left as written.
ItemResult expand_macro_item(MacroRecord* macro, const char* text, const ExpansionContext& context, const char** p,
                             std::string& out, int depth, bool* joined, int* replaced)
{
    // A macro declared with a parameter list, even an empty "()", is replaced only when called
    // with parentheses. One declared without a list is replaced wherever it is named.
    const bool called = !(macro->flags & macro_flag_no_parameters);
    std::vector<std::string> arguments;
    const char* after = *p;
    if (called) {
        const char* q = *p;
        while (is_blank(*q)) {
            q++;
        }
        // Named without a call, the name is left for expand_text to copy unchanged.
        if (*q != '(') {
            return ItemResult::not_replaced;
        }
        // Refused before its arguments are read, so a call of a macro inside its own body fails at
        // once.
        if (macro->flags & macro_flag_expanding) {
            set_error_always(ERROR_MACRO_ENDLESS_RECURSION);
            return ItemResult::failed;
        }
        after = read_call_arguments(macro, text, q + 1, context, arguments, depth, replaced);
        if (!after) {
            return ItemResult::failed;
        }
    }
    if (!expand_body(macro, arguments, out, depth, replaced)) {
        return ItemResult::failed;
    }
    (*replaced)++;
    // Only a macro without a parameter list can be joined by '#' after it. After a call's ')'
    // blanks still collapse to one, but '#' is copied as text.
    if (!called) {
        after = after_replacement(after, out, joined);
    } else if (is_blank(*after)) {
        out += ' ';
        while (is_blank(*after)) {
            after++;
        }
    }
    *p = after;
    return expansion_too_big(out) ? ItemResult::failed : ItemResult::replaced;
}

bool expand_text(const char* text, const ExpansionContext& context, std::string& out, int depth, int* replaced)
{
    // The depth limit is reported as a too-big expansion; each nested body and argument adds one
    // level.
    if (depth > max_expansion_depth) {
        set_error_always(ERROR_MACRO_TOO_BIG);
        return false;
    }
    const char* p = text;
    bool joined = false;  // the item before was a joining '#'
    std::string name;
    // Expansion stops at the line end; the text after it is not part of the result.
    while (*p && *p != '\r' && *p != '\n') {
        if (copy_text_item(text, &p, out, &joined)) {
            continue;
        }

        // A name, possibly behind a module prefix "module::".
        const char* item_start = p;
        p = read_name(p, name);
        ModuleRecord* prefix = nullptr;
        std::string prefix_text;
        // "name::" followed by a name start is a module prefix; the name after it is then read as
        // the item.
        if (p[0] == ':' && p[1] == ':' && identifier_start_chars[byte_of(p + 2)]) {
            ModuleRecord* module = find_module(name.c_str());
            if (!module) {
                // Left for the statement, which reports the unknown module.
                out.append(item_start, p + 2);
                p += 2;
                joined = false;
                continue;
            }
            prefix = module;
            prefix_text.assign(item_start, p + 2);
            p = read_name(p + 2, name);
        }
        // A name right after a joining '#' may still be a parameter, but it is never looked up as
        // a macro.
        bool was_joined = joined;
        joined = false;

        ItemResult result = ItemResult::not_replaced;
        // At statement level there is no body, so only macros are replaced.
        if (context.macro) {
            result = replace_body_word(context, name, prefix, prefix_text, &p, out, &joined, replaced);
        }
        if (result == ItemResult::not_replaced && !was_joined) {
            MacroRecord* macro = prefix ? find_macro_in_module(prefix, name.c_str()) : find_macro_in_scope(name.c_str());
            // find_macro_in_module returns null with an error set for a non-public macro; the
            // expansion stops there.
            if (error_number) {
                return false;
            }
            if (macro) {
                result = expand_macro_item(macro, text, context, &p, out, depth, &joined, replaced);
            }
        }
        if (result == ItemResult::failed) {
            return false;
        }
        if (result == ItemResult::replaced) {
            continue;
        }
        // An unreplaced name is copied as written, module prefix included.
        out.append(item_start, p);
        // Inside a body a name written directly before '#' is joined with
        // what follows (a parameter after it is replaced).
        if (context.macro && *p == '#' && identifier_chars[byte_of(p + 1)]) {
            p++;
            joined = true;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Definition.

// Reads a default text up to ',' or ')' outside nesting and quotes.
const char* read_default_text(const char* text, const char* p, std::string& value)
{
    const char* start = p;
    int nesting = 0;
    // Unlike argument reading, both ')' and ']' close nesting here, and the scan stops only at
    // NUL. With "= f(1, 2)" the whole "f(1, 2)" is one default.
    while (*p) {
        char c = *p;
        if (c == '"' || c == '\'') {
            p = skip_quoted(text, p);
            continue;
        }
        if (c == '(' || c == '[') {
            nesting++;
        } else if ((c == ')' || c == ']') && nesting > 0) {
            nesting--;
        } else if ((c == ',' || c == ')') && nesting == 0) {
            break;
        }
        p++;
    }
    const char* end = p;
    while (end > start && is_blank(end[-1])) {
        end--;
    }
    value.assign(start, end);
    return p;
}

bool parse_parameters(MacroRecord* macro)
{
    std::vector<std::string> names;
    std::vector<std::string> defaults;
    // statement_start lets skip_quoted check for '~' before a quote in the default texts.
    const char* text = statement_start;
    const char* p = parse_pointer;
    while (is_blank(*p)) {
        p++;
    }
    // Macro M() has zero parameters but lacks macro_flag_no_parameters, so M is still expanded
    // only as M().
    if (*p == ')') {
        p++;
    } else {
        for (;;) {
            while (is_blank(*p)) {
                p++;
            }
            if (!identifier_start_chars[byte_of(p)]) {
                set_error_always(ERROR_SYNTAX);
                return false;
            }
            std::string name;
            while (identifier_chars[byte_of(p)]) {
                name += *p++;
            }
            // A parameter name may not end in '$'.
            if (*p == '$') {
                set_error_always(ERROR_SYNTAX);
                return false;
            }
            // Duplicates are found case-insensitively: Macro M(a, A) is refused.
            for (const std::string& earlier : names) {
                if (same_name(earlier, name.c_str())) {
                    set_error_format_always(ERROR_MACRO_PARAMETER_DECLARED_TWICE, name.c_str());
                    return false;
                }
            }
            names.push_back(name);
            while (is_blank(*p)) {
                p++;
            }
            if (*p == '=') {
                p++;
                while (is_blank(*p)) {
                    p++;
                }
                std::string value;
                p = read_default_text(text, p, value);
                // "a =" with nothing after it is an error.
                if (value.empty()) {
                    set_error_always(ERROR_DEFAULT_PARAMETER_VALUE_MISSING);
                    return false;
                }
                defaults.push_back(value);
            } else if (!defaults.empty()) {
                set_error_always(ERROR_OPTIONAL_PARAMETERS_NOT_LAST);
                return false;
            }
            while (is_blank(*p)) {
                p++;
            }
            if (*p == ')') {
                p++;
                break;
            }
            if (*p != ',') {
                set_error_always(ERROR_SYNTAX);
                return false;
            }
            p++;
        }
    }
    macro->parameter_count = static_cast<int32_t>(names.size());
    macro->optional_count = static_cast<int32_t>(defaults.size());
    // Each array gets one spare slot, so it is allocated even when its count is zero.
    macro->parameter_names = static_cast<char**>(pool_alloc(sizeof(char*) * (names.size() + 1)));
    macro->default_texts = static_cast<char**>(pool_alloc(sizeof(char*) * (defaults.size() + 1)));
    for (size_t i = 0; i < names.size(); i++) {
        macro->parameter_names[i] = pool_strdup(names[i].c_str());
    }
    for (size_t i = 0; i < defaults.size(); i++) {
        macro->default_texts[i] = pool_strdup(defaults[i].c_str());
    }
    // parse_pointer moves past ')' so define_macro reads what follows the list.
    parse_pointer = const_cast<char*>(p);
    return true;
}

bool starts_with_word(const char* text, const char* upper_word)
{
    size_t i = 0;
    for (; upper_word[i]; i++) {
        // upper_word must already be uppercase; only text is folded through uppercase_table.
        if (uppercase_table[byte_of(text + i)] != static_cast<unsigned char>(upper_word[i])) {
            return false;
        }
    }
    // The word must end there: "EndMacroX" and "EndMacro$" do not match.
    return !identifier_chars[byte_of(text + i)] && text[i] != '$';
}

}  // namespace

// ---------------------------------------------------------------------------

void init_macros()
{
    macro_table = create_hash_table(sizeof(MacroRecord), hash_flag_permanent);
    resident_macro_table = create_hash_table(sizeof(ResidentMacroReference), hash_flag_permanent);
    // The two extra bytes hold the double NUL written after an expansion that fills the buffer
    // exactly.
    expansion_buffer = static_cast<char*>(os_heap_alloc(permanent_heap, macro_buffer_size + 2, true));
    reset_macro_state();
}

void reset_macro_state()
{
    module_macros_defined = 0;
    expansion_write = expansion_buffer;
    macro_error_line = 0;
    macro_out_written = 0;
    macro_expansion_text = nullptr;
    macro_expansion_length = 0;
    expansion_pending = 0;
    macro_being_defined = nullptr;
    captured_body.clear();
    body_closed_by_separator = false;
    if (resident_macro_table) {
        hash_reset_iterator(resident_macro_table);
        // Resident macros outlive compilations, so their counts restart here; MacroExpandedCount
        // then counts per compilation.
        while (HashEntry* entry = hash_next(resident_macro_table)) {
            reinterpret_cast<ResidentMacroReference*>(entry)->macro->expansion_count = 0;
        }
    }
}

void free_user_macros()
{
    if (!macro_table) {
        return;
    }
    hash_reset_iterator(macro_table);
    while (HashEntry* entry = hash_next(macro_table)) {
        MacroRecord* macro = reinterpret_cast<MacroRecord*>(entry);
        // Resident macros stay. The current entry is unlinked before it is freed, which keeps the
        // iteration going.
        if (!(macro->flags & macro_flag_resident)) {
            hash_unlink_current(macro_table);
            hash_free_entry(macro_table, entry);
        }
    }
}

MacroRecord* find_macro(const char* name)
{
    // With an explicit module, only its public macros are searched, and explicit_module is cleared
    // only when the macro is found.
    if (explicit_module) {
        MacroRecord* macro = find_macro_in_module(explicit_module, name);
        if (macro) {
            explicit_module = nullptr;
        }
        return macro;
    }
    return find_macro_in_scope(name);
}

MacroRecord* define_macro(const char* name_text)
{
    // A null name is handled as an empty string.
    std::string name = name_text ? name_text : "";
    if (!identifier_start_chars[static_cast<unsigned char>(name[0])]) {
        set_error_always(ERROR_CONSTANT_NAME_START);
        return nullptr;
    }
    if (!macro_table) {
        init_macros();
    }
    // Any macro visible under the name, public module macros included, blocks the definition.
    if (find_macro(name.c_str())) {
        set_error_format_always(ERROR_MACRO_ALREADY_DECLARED, name.c_str());
        return nullptr;
    }
    // The lookup may have set an error (a non-public macro in an explicit module) while returning
    // null.
    if (error_number) {
        return nullptr;
    }
    // The variable and keyword checks apply only to a macro without parameters, since that kind
    // replaces its bare name wherever it is written.
    if (token_code == TOKEN_END) {
        if (find_variable_scoped(name.c_str(), false)) {
            set_error_format_always(ERROR_MACRO_NAMED_AS_VARIABLE, name.c_str());
            return nullptr;
        }
        if (is_keyword(name.c_str())) {
            set_error_format_always(ERROR_MACRO_NAMED_AS_KEYWORD, name.c_str());
            return nullptr;
        }
    } else if (token_code != '(') {
        set_error_always(ERROR_SYNTAX);
        return nullptr;
    }

    // A macro in a module's own table is counted in module_macros_defined, so
    // expand_statement_macros does not skip expansion.
    HashTable* table = current_module && current_module->macros ? current_module->macros : macro_table;
    if (table != macro_table) module_macros_defined++;
    MacroRecord* macro = static_cast<MacroRecord*>(hash_add(table, pool_strdup(name.c_str())));
    // The key and links written by hash_add are saved across the memset so the record stays in its
    // table.
    HashEntry entry = macro->entry;
    std::memset(macro, 0, sizeof *macro);
    macro->entry = entry;
    macro->owner = table;
    macro->body = pool_strdup("");
    // Macros defined in the declaration section of a module are public.
    if (module_section_state() == MODULE_SECTION_DECLARATION) {
        macro->flags |= macro_flag_public;
    }
    if (token_code == TOKEN_END) {
        macro->flags |= macro_flag_no_parameters;
    } else {
        // On failure the half-built record is removed, so the name stays free.
        if (!parse_parameters(macro)) {
            hash_remove(table, &macro->entry);
            return nullptr;
        }
        read_operator();
        refuse_word_operator();
        if (token_code != TOKEN_END) {
            hash_remove(table, &macro->entry);
            set_error_always(ERROR_GARBAGE_AT_END_OF_LINE);
            return nullptr;
        }
    }
    // From here each statement goes to capture_macro_body until EndMacro.
    macro_being_defined = macro;
    captured_body.clear();
    body_closed_by_separator = false;
    expansion_pending = 0;
    return macro;
}

int capture_macro_body()
{
    char* start = parse_pointer;
    char* p = start;
    bool at_separator = false;
    // A statement starting with '!' is taken whole up to the separator; ':' and ';' do not end it
    // there.
    if (*p == '!') {
        while (*p && *p != STATEMENT_SEPARATOR) {
            p++;
        }
    } else {
        // Otherwise the statement ends at a ';' comment, a separator or a single ':'; "::" passes
        // as a module separator.
        while (*p && *p != ';' && *p != STATEMENT_SEPARATOR) {
            if (*p == '"' || *p == '\'') {
                p = const_cast<char*>(skip_quoted(start, p));
                continue;
            }
            if (*p == ':') {
                if (p[1] == ':') {
                    p += 2;
                    continue;
                }
                at_separator = true;
                break;
            }
            p++;
        }
    }
    char* end = p;
    while (end > start && is_blank(end[-1])) {
        end--;
    }
    const bool empty = end == start;
    // The ':' stays with its statement: it makes "name:" a label.
    char* body_end = at_separator ? p + 1 : end;
    // After a ':' the rest of the line is more statements; otherwise parse_pointer moves to the
    // text's end.
    if (at_separator) {
        parse_pointer = p + 1;
        more_statements = 1;
    } else {
        parse_pointer = p + std::strlen(p);
        more_statements = 0;
    }
    // The statement is consumed here, so the caller finds nothing left to compile.
    token_code = TOKEN_END;

    // EndMacro is recognised in any case, at the start of the statement.
    if (starts_with_word(start, "ENDMACRO")) {
        macro_capture_mode = 0;
        // One level of suppress_errors is undone, never going below 0.
        if (suppress_errors > 0) {
            suppress_errors--;
        }
        // "Macro X : a = 1 : EndMacro" captures "a = 1 :"; the trailing ':' and blanks are
        // dropped, giving "a = 1".
        if (body_closed_by_separator && !captured_body.empty() && captured_body.back() == ':') {
            captured_body.pop_back();
            while (!captured_body.empty() && is_blank(captured_body.back())) {
                captured_body.pop_back();
            }
        }
        body_closed_by_separator = false;
        if (macro_being_defined) {
            macro_being_defined->body = pool_strndup(captured_body.data(), captured_body.size());
        }
        macro_being_defined = nullptr;
        captured_body.clear();
        // 8 is the length of "EndMacro"; anything but blanks after it is a syntax error.
        char* rest = start + 8;
        while (rest < end && is_blank(*rest)) {
            rest++;
        }
        if (rest < end) {
            set_error_always(ERROR_SYNTAX);
        }
        return more_statements;
    }
    // Remembered for the next call: an EndMacro directly after this statement shares its line.
    body_closed_by_separator = !empty && at_separator;
    if (!empty) {
        // Statements are joined by STATEMENT_SEPARATOR, and empty ones are skipped.
        if (!captured_body.empty()) {
            captured_body += STATEMENT_SEPARATOR;
        }
        captured_body.append(start, body_end);
    }
    return more_statements;
}

char* expand_statement_macros(char* statement)
{
    if (!expansion_buffer) {
        init_macros();
    }
    // Without any macro there is nothing to expand.
    if (macro_table->count == 0 && resident_macro_table->count == 0 && module_macros_defined == 0) return nullptr;
    int64_t used = expansion_write - expansion_buffer;
    // New expansions are refused once the write position passes macro_buffer_limit, which is below
    // the buffer's size.
    if (used > macro_buffer_limit) {
        set_error_always(ERROR_MACRO_TOO_BIG);
        expansion_pending = 0;
        return nullptr;
    }
    std::string out;
    int replaced = 0;
    ExpansionContext top{nullptr, nullptr};
    if (!expand_text(statement, top, out, 0, &replaced)) {
        return nullptr;
    }
    // With nothing replaced the statement is compiled as written and the buffer is left untouched.
    if (replaced == 0) {
        return nullptr;
    }
    // The 2 counts the two NULs written after the text.
    if (used + static_cast<int64_t>(out.size()) + 2 > macro_buffer_size) {
        set_error_always(ERROR_MACRO_TOO_BIG);
        expansion_pending = 0;
        return nullptr;
    }
    char* result = expansion_write;
    std::memcpy(result, out.data(), out.size());
    result[out.size()] = 0;
    result[out.size() + 1] = 0;
    // The next expansion is appended after this one, so earlier results stay valid until the write
    // position is set back.
    expansion_write = result + out.size() + 2;
    // Kept for write_macro_out_file, which reports where an error fell inside this text.
    macro_expansion_text = result;
    macro_expansion_length = static_cast<int64_t>(out.size());
    return result;
}

// undefinemacro_statement: "UndefineMacro" [module "::"] name
void compile_undefinemacro_statement(int32_t)
{
    read_token();
    refuse_word_operator();
    if (statement_word[0] == 0) {
        set_error(ERROR_SYNTAX);
        return;
    }
    std::string name = statement_word;
    ModuleRecord* module = nullptr;
    // A "module::name" form looks only in that module's table, public or not.
    if (token_code == TOKEN_MODULE_SEPARATOR) {
        module = find_module(name.c_str());
        if (!module) {
            set_error_format(ERROR_MODULE_NOT_FOUND, name.c_str());
            return;
        }
        read_token();
        refuse_word_operator();
        name = statement_word;
    }
    MacroRecord* macro = module ? find_in(module->macros, name.c_str()) : find_macro_in_scope(name.c_str());
    // An unknown macro is ignored without an error.
    if (!macro) {
        return;
    }
    if (macro->flags & macro_flag_resident) {
        set_error(ERROR_UNDEFINEMACRO_RESIDENT_MACRO);
        return;
    }
    // Removed from the table it was added to, which may be a module's table and not the global
    // one.
    hash_remove(macro->owner, &macro->entry);
}

char* macro_expansion_write_position()
{
    return expansion_write;
}

void set_macro_expansion_write_position(char* position)
{
    // A null position leaves the write position where it is.
    if (position) expansion_write = position;
}

void write_macro_out_file()
{
    if (macro_out_written) {
        return;
    }
    macro_out_written = 1;
    std::string path = current_folder + "Macro.out";
    // '/' in the path becomes '\'.
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    // An old Macro.out is deleted even when no new one is written.
    os_delete_file(path.c_str());
    // Written only while an expansion is pending and its text is recorded.
    if (!expansion_pending || !macro_expansion_text) {
        return;
    }
    char* text = macro_expansion_text;
    int64_t length = macro_expansion_length;
    int32_t separators = 0;
    const char* position = error_position;
    // The lexer may stand just past the text's closing NULs.
    if (position && position > text + length && position <= text + length + 2) {
        position = text + length;
    }
    // Separators and NULs become newlines, and separators before the error count toward the line.
    // In "a=1\x01b=\x01c=3" with the error in "b=", one separator lies before it, so
    // macro_error_line is 2.
    for (int64_t i = 0; i < length; i++) {
        if (text[i] == STATEMENT_SEPARATOR || text[i] == 0) {
            if (position && position > text + i && position <= text + length) {
                separators++;
            }
            text[i] = '\n';
        }
    }
    // The text is changed in place in the expansion buffer before it is written.
    text[length] = 0;
    macro_error_line = 1 + separators;
    os_write_file(path.c_str(), text, static_cast<size_t>(length));
}
