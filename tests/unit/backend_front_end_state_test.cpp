// The back ends leave the front end's state alone (core/backend_hooks.h):
// they read the front end's globals but write none of them, define none of
// them a second time and never name the expression state the entries take as
// parameters. What a back end counts is its own state or a value an entry
// answers. The test reads the back ends' sources, as the layering test does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using NameSet = std::set<std::string, std::less<>>;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with its comments and the contents of its string and character
// literals blanked out, lines kept where they were.
std::string code_only(const std::string& text)
{
    std::string code = text;
    enum { CODE, LINE_COMMENT, BLOCK_COMMENT, STRING, CHARACTER } state = CODE;
    for (size_t i = 0; i < code.size(); i++) {
        char c = code[i];
        char next = i + 1 < code.size() ? code[i + 1] : 0;
        switch (state) {
        case CODE:
            if (c == '/' && next == '/') state = LINE_COMMENT;
            else if (c == '/' && next == '*') state = BLOCK_COMMENT;
            else if (c == '"') state = STRING;
            else if (c == '\'' && !(i > 0 && std::isdigit(static_cast<unsigned char>(code[i - 1])))) state = CHARACTER;
            if (state == LINE_COMMENT || state == BLOCK_COMMENT) code[i] = ' ';
            break;
        case LINE_COMMENT:
            if (c == '\n') state = CODE;
            else code[i] = ' ';
            break;
        case BLOCK_COMMENT:
            if (c == '*' && next == '/') {
                code[i] = code[i + 1] = ' ';
                i++;
                state = CODE;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        case STRING:
        case CHARACTER:
            if (c == '\\' && next != '\n') {
                code[i] = code[i + 1] = ' ';
                i++;
            } else if ((state == STRING && c == '"') || (state == CHARACTER && c == '\'') || c == '\n') {
                state = CODE;
            } else {
                code[i] = ' ';
            }
            break;
        }
    }
    return code;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names of the variables a header declares "extern", at the start of a
// line (functions left out).
void add_extern_names(const std::string& header_text, NameSet& names)
{
    static const std::regex declaration(R"(^extern\s+[^;(]*?\b([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*;)");
    for (const std::string& line : lines_of(code_only(header_text))) {
        std::smatch match;
        if (std::regex_search(line, match, declaration)) names.insert(match[1]);
    }
}

// The part of a header from the section heading that holds `heading` to the
// next section's rule.
std::string section_of(const std::string& header_text, const std::string& heading)
{
    size_t start = header_text.find(heading);
    if (start == std::string::npos) return "";
    size_t end = header_text.find("// -----", start);
    return header_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every global of the front end: those its headers declare, and those of the
// core that the front end keeps up to date (the source position and error
// location, the pending constant).
NameSet front_end_globals()
{
    NameSet names;
    for (const auto& entry : fs::directory_iterator(fs::path(ZANDREL_SOURCE_DIR) / "frontend")) {
        if (entry.path().extension() == ".h") add_extern_names(read_file(entry.path()), names);
    }
    std::string core = read_file(fs::path(ZANDREL_SOURCE_DIR) / "core" / "core_globals.h");
    add_extern_names(section_of(core, "// Source position and error location"), names);
    add_extern_names(section_of(core, "// The pending constant"), names);
    return names;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trimmed_right(const std::string& text)
{
    size_t end = text.find_last_not_of(" \t");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Where the members and elements after a name end (".levels[i].flags"); a
// member followed by "(" is a call, whose name is handed back in `call`.
size_t end_of_member_path(const std::string& line, size_t at, std::string& call)
{
    for (;;) {
        size_t p = line.find_first_not_of(" \t", at);
        if (p == std::string::npos) return line.size();
        if (line[p] == '[') {
            int depth = 0;
            for (; p < line.size(); p++) {
                if (line[p] == '[') depth++;
                if (line[p] == ']' && --depth == 0) break;
            }
            at = p + 1;
            continue;
        }
        if (line[p] != '.') return at;
        size_t name = line.find_first_not_of(" \t", p + 1);
        if (name == std::string::npos) return line.size();
        size_t end = name;
        while (end < line.size() && is_word_char(line[end])) end++;
        size_t after = line.find_first_not_of(" \t", end);
        if (after != std::string::npos && line[after] == '(') {
            call = line.substr(name, end - name);
            return after;
        }
        at = end;
    }
}

// The globals of `names` that one line of code writes: assigned (=, a
// compound assignment, ++, --), changed through a member function of a
// container, handed to a C function that writes its first argument, or
// whose address or a non-const reference to which is taken (a back end that
// needs a front-end record's address binds it to a pointer to const).
std::vector<std::string> written_globals(const std::string& line, const NameSet& names)
{
    static const std::regex assignment(R"(^\s*(=(?!=)|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=|\+\+|--))");
    static const std::regex increment_before(R"((\+\+|--)$)");
    static const std::regex address_taken(R"((^|[(,=?:{;!]|\breturn)\s*&$)");
    static const std::regex const_pointer(R"(\bconst\s+[\w:<>]+\s*\*\s*\w+\s*=\s*&$)");
    static const std::regex reference_bound(R"((^|[;{(,])\s*(const\s+)?(auto|[\w:<>]+)\s*&\s*\w+\s*[=:]$)");
    static const std::regex first_argument_written(
        R"(\b(strcpy|strncpy|strcat|strncat|memcpy|memmove|memset|snprintf|sprintf|vsnprintf)\s*\($)");
    static const NameSet changing_members = {"push_back", "emplace_back", "emplace", "insert", "erase", "clear",
                                             "assign", "append", "resize", "pop_back", "swap", "reset"};
    std::vector<std::string> written;
    for (size_t i = 0; i < line.size(); i++) {
        if (!is_word_char(line[i]) || (i > 0 && is_word_char(line[i - 1]))) continue;
        size_t end = i;
        while (end < line.size() && is_word_char(line[end])) end++;
        std::string word = line.substr(i, end - i);
        size_t start = i;
        i = end - 1;
        if (!names.count(word)) continue;
        std::string before = trimmed_right(line.substr(0, start));
        // A member of something else (record.name, record->name).
        if (!before.empty() && (before.back() == '.' || (before.size() >= 2 && before.ends_with("->")))) continue;
        std::string call;
        std::string after = line.substr(end_of_member_path(line, end, call));
        std::smatch match;
        bool writes = std::regex_search(after, assignment) || changing_members.count(call) ||
                      std::regex_search(before, increment_before) ||
                      std::regex_search(before, first_argument_written);
        if (std::regex_search(before, address_taken) && !std::regex_search(before, const_pointer)) writes = true;
        if (std::regex_search(before, match, reference_bound) && !match[2].matched) writes = true;
        if (writes) written.push_back(word);
    }
    return written;
}

struct SourceLine {
    std::string file;
    int number;
    std::string text;   // as written
    std::string code;   // without comments and literal contents
};

std::vector<SourceLine> back_end_lines()
{
    std::vector<SourceLine> lines;
    for (const char* folder : {"backend_x64", "backend_c"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(fs::path(ZANDREL_SOURCE_DIR) / folder)) {
            std::string extension = entry.path().extension().string();
            if (extension == ".cpp" || extension == ".h") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            std::string text = read_file(path);
            std::vector<std::string> written = lines_of(text);
            std::vector<std::string> code = lines_of(code_only(text));
            for (size_t n = 0; n < written.size() && n < code.size(); n++)
                lines.push_back({std::string(folder) + "/" + path.filename().string(), int(n + 1), written[n], code[n]});
        }
    }
    return lines;
}

std::string place(const SourceLine& line) { return line.file + ":" + std::to_string(line.number) + ": " + line.text; }

TEST(FrontEndState, NoBackEndWritesAGlobalOfTheFrontEnd)
{
    NameSet names = front_end_globals();
    // The reader finds the globals where they are declared.
    for (const char* known : {"strings_used", "select_stack", "block_stack", "statement_word", "literal_string_count",
                              "parse_pointer", "current_line", "pending_constant"})
        EXPECT_TRUE(names.count(known)) << known;
    std::vector<std::string> found;
    for (const SourceLine& line : back_end_lines()) {
        if (line.code.find_first_not_of(" \t") != std::string::npos && line.code[line.code.find_first_not_of(" \t")] == '#')
            continue;
        for (const std::string& name : written_globals(line.code, names)) found.push_back(name + " in " + place(line));
    }
    EXPECT_EQ(found, std::vector<std::string>());
}

// The front-end global a line of code defines at file scope (a weak
// stand-in among them), or "".
std::string defined_global(const std::string& line, const NameSet& names)
{
    static const std::regex definition(
        R"(^(?=\S)(__attribute__\(\(weak\)\)\s*|\[\[gnu::weak\]\]\s*)?[\w:<>,\s*&]*?\b([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*(=|;|\{))");
    std::smatch match;
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) || line.rfind("extern", 0) == 0) return "";
    if (!std::regex_search(line, match, definition)) return "";
    return names.count(match[2].str()) ? match[2].str() : "";
}

// A back end that defined a front-end global of its own would leave the
// front end's definition unused or hide it.
TEST(FrontEndState, NoBackEndDefinesAGlobalOfTheFrontEnd)
{
    NameSet names = front_end_globals();
    std::vector<std::string> found;
    for (const SourceLine& line : back_end_lines())
        if (!defined_global(line.code, names).empty()) found.push_back(place(line));
    EXPECT_EQ(found, std::vector<std::string>());

    const NameSet probe = {"strings_used", "procedure_table"};
    EXPECT_EQ(defined_global("__attribute__((weak)) int32_t strings_used = 0;", probe), "strings_used");
    EXPECT_EQ(defined_global("__attribute__((weak)) HashTable* procedure_table = nullptr;", probe), "procedure_table");
    EXPECT_EQ(defined_global("static int32_t strings_used;", probe), "strings_used");
    EXPECT_EQ(defined_global("extern int32_t strings_used;", probe), "");
    EXPECT_EQ(defined_global("int32_t program_uses_strings = strings_used;", probe), "");
    EXPECT_EQ(defined_global("    strings_used = 1;", probe), "");
}

// The entries take the value computed so far and the expression's mode as
// parameters; the allocator of evaluation places is the back end's own.
TEST(FrontEndState, NoBackEndNamesTheExpressionStateOfTheFrontEnd)
{
    static const std::regex expression_state(R"(\b(current_operand|expression_mode|register_stack)\b)");
    std::vector<std::string> found;
    for (const SourceLine& line : back_end_lines()) {
        bool named = line.text.find("current_operand") != std::string::npos ||
                     line.text.find("expression_mode") != std::string::npos ||
                     line.text.find("register_stack") != std::string::npos;
        if (named && std::regex_search(line.text, expression_state)) found.push_back(place(line));
    }
    EXPECT_EQ(found, std::vector<std::string>());
}

TEST(FrontEndState, EveryFormOfAWriteIsFound)
{
    const NameSet names = {"label_counter", "select_stack", "strings_used", "statement_word", "ImportLibraryList"};
    struct Case {
        const char* code;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"    strings_used = 1;", {"strings_used"}},
        {"    label_counter += by->numbers[0];", {"label_counter"}},
        {"    if (purpose == 0) return ++label_counter;", {"label_counter"}},
        {"    label_counter--;", {"label_counter"}},
        {"    if (select) select_stack.levels[select_stack.depth - 1].stack_depth = depth;", {"select_stack"}},
        {"    select_stack.levels[a[i]].flags |= 4;", {"select_stack"}},
        {"    SelectLevel* select = &select_stack.levels[0];", {"select_stack"}},
        {"    return select_stack.depth > 0 ? &select_stack.levels[0] : nullptr;", {"select_stack"}},
        {"    SelectLevel& select = select_stack.levels[i];", {"select_stack"}},
        {"    for (auto& level : select_stack.levels) level.flags = 0;", {"select_stack"}},
        {"    read_number(text, &strings_used);", {"strings_used"}},
        {"    std::strcpy(statement_word, text);", {"statement_word"}},
        {"    snprintf(statement_word, sizeof statement_word, \"%d\", 1);", {"statement_word"}},
        {"    ImportLibraryList.push_back(path);", {"ImportLibraryList"}},
        {"    ImportLibraryList .clear();", {"ImportLibraryList"}},
        // Reads.
        {"    if (strings_used == 1 && label_counter != 2) return;", {}},
        {"    int32_t next = label_counter + 1;", {}},
        {"    bool wide = flags & strings_used;", {}},
        {"    if (a && strings_used) b = label_counter <= 3;", {}},
        {"    const SelectLevel* select = &select_stack.levels[select_stack.depth - 1];", {}},
        {"    const SelectLevel& select = select_stack.levels[i];", {}},
        {"    for (const std::string& path : ImportLibraryList) emit(path);", {}},
        {"    if (!ImportLibraryList.empty()) count = ImportLibraryList.size();", {}},
        {"    std::strcpy(text, statement_word);", {}},
        // Other things of the same name.
        {"    record.strings_used = 1;", {}},
        {"    operand->label_counter++;", {}},
        {"    c_label_counter = 0;", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(written_globals(c.code, names), c.written) << c.code;
    // Comments and texts are no code.
    EXPECT_EQ(written_globals(code_only("emit_line(\" strings_used = 1\"); // strings_used = 1"), names),
              std::vector<std::string>());
    EXPECT_EQ(written_globals(code_only("char c = '\"'; strings_used = 1;"), names),
              std::vector<std::string>{"strings_used"});
}

}  // namespace
