// The keyword table and the statement functions it names, read from the
// sources as the dispatcher's reader sees them: every statement function
// has its grammar line, every row's function the row's word in its
// grammar, and the reserved words are the rows marked so, the language's
// fixed set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/statement_dispatcher.h"
#include "frontend/statement_parts.h"

namespace {

std::string read_source(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string upper_text(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The grammar above a statement function: the rule lines ("// name: ...")
// and their continuations that open the comment block right above the
// definition.
struct StatementFunction {
    std::string file;
    std::string rule;     // the first rule's name, empty when the block opens with none
    std::string grammar;  // the rule lines and their continuations
};

// Every definition of a compile_*_statement, _keyword or _word function in
// `source`, by name.
void read_statement_functions(const std::string& source, const std::string& file,
                              std::map<std::string, StatementFunction>& functions)
{
    static const std::regex definition(R"(^[A-Za-z][\w:<>*& ]*?\b(compile_\w+_(statement|keyword|word))\()");
    static const std::regex rule_line(R"(^// ([a-z_]+): \S.*)");
    static const std::regex continuation(R"(^//\s{2,}\S.*)");
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = 0; i < lines.size(); i++) {
        std::smatch match;
        if (!std::regex_search(lines[i], match, definition) || lines[i].back() == ';') continue;
        size_t top = i;
        while (top > 0 && lines[top - 1].rfind("//", 0) == 0) top--;
        StatementFunction function{file, "", ""};
        std::smatch rule;
        if (top < i && std::regex_match(lines[top], rule, rule_line)) {
            function.rule = rule[1];
            for (size_t k = top; k < i; k++) {
                if (k > top && !std::regex_match(lines[k], rule_line) && !std::regex_match(lines[k], continuation)) break;
                function.grammar += lines[k] + "\n";
            }
        }
        functions[match[1]] = function;
    }
}

// The rule a statement function's grammar line names: the function's name
// without "compile_", a "_keyword" or "_word" read as "_statement".
std::string rule_of(const std::string& function)
{
    std::string rule = function.substr(std::string("compile_").size());
    for (const std::string suffix : {"_keyword", "_word"}) {
        if (rule.size() > suffix.size() && rule.compare(rule.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return rule.substr(0, rule.size() - suffix.size()) + "_statement";
        }
    }
    return rule;
}

// The functions whose grammar line is missing or names another rule.
std::vector<std::string> functions_without_grammar(const std::map<std::string, StatementFunction>& functions)
{
    std::vector<std::string> missing;
    for (const auto& [name, function] : functions) {
        if (function.rule != rule_of(name)) missing.push_back(function.file + ": " + name);
    }
    return missing;
}

std::map<std::string, StatementFunction> frontend_statement_functions()
{
    std::map<std::string, StatementFunction> functions;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(ZANDREL_SOURCE_DIR) / "frontend")) {
        if (file.path().extension() != ".cpp") continue;
        read_statement_functions(read_source(file.path()), file.path().filename().string(), functions);
    }
    return functions;
}

// A row of the keyword table as written.
struct KeywordRow {
    std::string word;
    std::string function;  // "nullptr" for a word that begins no statement
    std::string kind;
    bool reserved;
};

std::vector<KeywordRow> keyword_rows()
{
    const std::string source =
        read_source(std::filesystem::path(ZANDREL_SOURCE_DIR) / "frontend" / "keyword_statements.cpp");
    // The word, the function, then the argument, the kind and the flags
    // where they are not the defaults.
    static const std::regex row(R"re(^    \{"([A-Z$]+)", (\w+)(, [^,}]+)?(, (\w+))?(, ([^}]+))?\},$)re");
    std::vector<KeywordRow> rows;
    std::istringstream in(source.substr(source.find("const KeywordStatement KeywordStatements[] = {")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line != "};") {
        std::smatch match;
        if (!std::regex_match(line, match, row)) {
            ADD_FAILURE() << "a row the test cannot read: " << line;
            continue;
        }
        std::string kind = match[5].matched ? match[5].str() : "STATEMENT";
        bool reserved = !match[7].matched || match[7].str().find("KEYWORD_RESERVED") != std::string::npos;
        rows.push_back({match[1], match[2], kind, reserved});
    }
    return rows;
}

const char* kind_name(KeywordKind kind)
{
    switch (kind) {
    case KeywordKind::DIRECTIVE: return "DIRECTIVE";
    case KeywordKind::FILE_WORD: return "FILE_WORD";
    case KeywordKind::STATEMENT: return "STATEMENT";
    case KeywordKind::WORD_ONLY: return "WORD_ONLY";
    }
    return "?";
}

TEST(KeywordTable, EveryStatementFunctionHasItsGrammarLine)
{
    std::map<std::string, StatementFunction> functions = frontend_statement_functions();
    EXPECT_GE(functions.size(), 90u);
    EXPECT_EQ(functions_without_grammar(functions), std::vector<std::string>());

    // The reader finds a missing line, a line of another rule and a rule
    // that is not the block's first line; a declaration is no definition.
    std::map<std::string, StatementFunction> probe;
    read_statement_functions("// wend_statement: \"Wend\"\nvoid compile_wend_statement(int32_t) {\n}\n"
                             "// while_statement: \"While\" expression\nvoid compile_repeat_statement(int32_t) {}\n"
                             "// Reads the loop.\n// until_statement: \"Until\" expression\n"
                             "void compile_until_statement(int32_t)\n{\n}\nvoid compile_next_statement(int32_t);\n"
                             "static void compile_case_statement(int32_t) {}\n",
                             "probe.cpp", probe);
    EXPECT_EQ(functions_without_grammar(probe),
              (std::vector<std::string>{"probe.cpp: compile_case_statement", "probe.cpp: compile_repeat_statement",
                                        "probe.cpp: compile_until_statement"}));
    EXPECT_EQ(rule_of("compile_procedure_word"), "procedure_statement");
    EXPECT_EQ(rule_of("compile_endwith_keyword"), "endwith_statement");
}

// Every row names a function of the front end whose grammar has the row's
// word (a "$" form under its plain word), and what the sources say of a row
// is what the compiled table does.
TEST(KeywordTable, EveryRowNamesTheFunctionOfItsWord)
{
    build_keyword_index();
    ASSERT_TRUE(keyword_statements_are_sorted());
    std::map<std::string, StatementFunction> functions = frontend_statement_functions();
    std::vector<KeywordRow> rows = keyword_rows();
    EXPECT_GE(rows.size(), 120u);
    std::set<std::string> kinds;
    for (const KeywordRow& row : rows) {
        const KeywordStatement* keyword = find_keyword_statement(row.word.c_str());
        ASSERT_NE(keyword, nullptr) << row.word;
        EXPECT_EQ(kind_name(keyword->kind), row.kind) << row.word;
        EXPECT_EQ(is_keyword(row.word.c_str()), row.reserved ? 1 : 0) << row.word;
        kinds.insert(row.kind);
        if (row.kind == "WORD_ONLY") {
            EXPECT_EQ(row.function, "nullptr") << row.word;
            EXPECT_EQ(keyword->compile, nullptr) << row.word;
            continue;
        }
        EXPECT_NE(keyword->compile, nullptr) << row.word;
        auto function = functions.find(row.function);
        if (function == functions.end()) {
            ADD_FAILURE() << row.word << ": " << row.function << " is no statement function of the front end";
            continue;
        }
        std::string word = row.word;
        if (word.back() == '$') word.pop_back();
        EXPECT_NE(upper_text(function->second.grammar).find("\"" + word + "\""), std::string::npos)
            << row.word << ": " << row.function << "'s grammar is " << function->second.grammar;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"DIRECTIVE", "FILE_WORD", "STATEMENT", "WORD_ONLY"}));
}

// No name may be one of these words (a Dim, NewList, NewMap, procedure or
// macro of the name is refused); any other word stays free, the statement
// words left out here among them.
TEST(KeywordTable, TheReservedWordsAreTheLanguagesOwn)
{
    const std::set<std::string> reserved = {
        "AND", "AS", "BREAK", "CALLDEBUGGER", "CASE", "COMPILERCASE", "COMPILERDEFAULT", "COMPILERELSE",
        "COMPILERELSEIF", "COMPILERENDIF", "COMPILERENDSELECT", "COMPILERIF", "COMPILERSELECT", "CONTINUE", "DATA",
        "DATASECTION", "DEBUG", "DEBUGLEVEL", "DECLARE", "DECLAREC", "DECLARECDLL", "DECLAREDLL", "DECLAREMODULE",
        "DEFAULT", "DEFINE", "DIM", "DISABLEDEBUGGER", "DISABLEEXPLICIT", "ELSE", "ELSEIF", "ENABLEDEBUGGER",
        "ENABLEEXPLICIT", "END", "ENDDATASECTION", "ENDDECLAREMODULE", "ENDENUMERATION", "ENDIF", "ENDIMPORT",
        "ENDMACRO", "ENDMODULE", "ENDPROCEDURE", "ENDSELECT", "ENDSTRUCTURE", "ENDSTRUCTUREUNION", "ENDWITH",
        "ENUMERATION", "ENUMERATIONBINARY", "FAKERETURN", "FOR", "FOREVER", "GLOBAL", "GOSUB", "GOTO", "IF", "IMPORT",
        "IMPORTC", "INCLUDEBINARY", "INCLUDEFILE", "INCLUDEPATH", "MACRO", "MACROEXPANDEDCOUNT", "MODULE", "NEWLIST",
        "NEXT", "NOT", "OR", "PROCEDURE", "PROCEDUREC", "PROCEDURECDLL", "PROCEDUREDLL", "PROCEDURERETURN",
        "PROTECTED", "PROTOTYPE", "READ", "REDIM", "REPEAT", "RESTORE", "RETURN", "RUNTIME", "SELECT", "SHARED",
        "STATIC", "STEP", "STRUCTURE", "STRUCTUREUNION", "THREADED", "TO", "UNTIL", "UNUSEMODULE", "USEMODULE",
        "WEND", "WHILE", "WITH", "XINCLUDEFILE", "XOR",
    };
    build_keyword_index();
    std::set<std::string> marked;
    for (const KeywordRow& row : keyword_rows()) {
        if (row.reserved) marked.insert(row.word);
    }
    EXPECT_EQ(marked, reserved);
    EXPECT_EQ(is_keyword("compilerIf"), 1);
    EXPECT_EQ(is_keyword("MacroExpandedCount"), 1);
    for (const char* free : {"ForEach", "NewMap", "Swap", "Interface", "EndInterface", "EnableASM", "DisableASM",
                             "UndefineMacro", "CompilerError", "PrototypeC", "Data$", "Procedure$", "Dimension", "",
                             "Zebra"}) {
        EXPECT_EQ(is_keyword(free), 0) << free;
    }
}

}  // namespace
