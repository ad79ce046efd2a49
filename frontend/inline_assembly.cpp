// Inline assembly: a line after '!' copied unchanged, and under EnableASM a
// statement that starts with an x86 mnemonic, its operands translated
// ('#name' to the constant's value, a variable alone to its memory operand).
#include <cstring>
#include <string>

#include "core/backend_hooks.h"
#include "core/core_globals.h"
#include "core/output_buffers.h"
#include "core/text_format.h"
#include "frontend/constants.h"
#include "frontend/directives.h"
#include "frontend/frontend_globals.h"
#include "frontend/lexer.h"
#include "frontend/statement_dispatcher.h"
#include "frontend/statement_parts.h"
#include "frontend/variables.h"

namespace {

// x86 mnemonics recognised under EnableASM, upper case and sorted.
const char* const MnemonicTable[] = {
    "AAA", "AAD", "AAM", "AAS", "ADC", "ADD", "ADDPD", "ADDPS", "ADDSD", "ADDSS", "AND", "ANDNPD", "ANDNPS",
    "ANDPD", "ANDPS", "BSF", "BSR", "BSWAP", "BT", "BTC", "BTR", "BTS", "CALL", "CBW", "CDQ", "CDQE", "CLC",
    "CLD", "CLI", "CMC", "CMOVA", "CMOVAE", "CMOVB", "CMOVBE", "CMOVC", "CMOVE", "CMOVG", "CMOVGE", "CMOVL",
    "CMOVLE", "CMOVNA", "CMOVNAE", "CMOVNB", "CMOVNBE", "CMOVNC", "CMOVNE", "CMOVNG", "CMOVNGE", "CMOVNL",
    "CMOVNLE", "CMOVNO", "CMOVNP", "CMOVNS", "CMOVNZ", "CMOVO", "CMOVP", "CMOVPE", "CMOVPO", "CMOVS", "CMOVZ",
    "CMP", "CMPPD", "CMPPS", "CMPS", "CMPSB", "CMPSD", "CMPSQ", "CMPSS", "CMPSW", "CMPXCHG", "CMPXCHG8B",
    "COMISD", "COMISS", "CPUID", "CQO", "CVTDQ2PD", "CVTDQ2PS", "CVTPD2DQ", "CVTPD2PS", "CVTPS2DQ", "CVTPS2PD",
    "CVTSD2SI", "CVTSD2SS", "CVTSI2SD", "CVTSI2SS", "CVTSS2SD", "CVTSS2SI", "CVTTSD2SI", "CVTTSS2SI", "CWD",
    "CWDE", "DAA", "DAS", "DEC", "DIV", "DIVPD", "DIVPS", "DIVSD", "DIVSS", "EMMS", "ENTER", "F2XM1", "FABS",
    "FADD", "FADDP", "FBLD", "FBSTP", "FCHS", "FCLEX", "FCOM", "FCOMI", "FCOMIP", "FCOMP", "FCOMPP", "FCOS",
    "FDECSTP", "FDIV", "FDIVP", "FDIVR", "FDIVRP", "FFREE", "FIADD", "FICOM", "FICOMP", "FIDIV", "FIDIVR", "FILD",
    "FIMUL", "FINCSTP", "FINIT", "FIST", "FISTP", "FISTTP", "FISUB", "FISUBR", "FLD", "FLD1", "FLDCW", "FLDENV",
    "FLDL2E", "FLDL2T", "FLDLG2", "FLDLN2", "FLDPI", "FLDZ", "FMUL", "FMULP", "FNCLEX", "FNINIT", "FNOP",
    "FNSAVE", "FNSTCW", "FNSTENV", "FNSTSW", "FPATAN", "FPREM", "FPREM1", "FPTAN", "FRNDINT", "FRSTOR", "FSAVE",
    "FSCALE", "FSIN", "FSINCOS", "FSQRT", "FST", "FSTCW", "FSTENV", "FSTP", "FSTSW", "FSUB", "FSUBP", "FSUBR",
    "FSUBRP", "FTST", "FUCOM", "FUCOMI", "FUCOMIP", "FUCOMP", "FUCOMPP", "FWAIT", "FXAM", "FXCH", "FXRSTOR",
    "FXSAVE", "FXTRACT", "FYL2X", "FYL2XP1", "HLT", "IDIV", "IMUL", "IN", "INC", "INS", "INSB", "INSD", "INSW",
    "INT", "INT3", "INTO", "INVD", "IRET", "IRETD", "IRETQ", "JA", "JAE", "JB", "JBE", "JC", "JCXZ", "JE",
    "JECXZ", "JG", "JGE", "JL", "JLE", "JMP", "JNA", "JNAE", "JNB", "JNBE", "JNC", "JNE", "JNG", "JNGE", "JNL",
    "JNLE", "JNO", "JNP", "JNS", "JNZ", "JO", "JP", "JPE", "JPO", "JRCXZ", "JS", "JZ", "LAHF", "LDDQU",
    "LDMXCSR", "LEA", "LEAVE", "LFENCE", "LODS", "LODSB", "LODSD", "LODSQ", "LODSW", "LOOP", "LOOPE", "LOOPNE",
    "LOOPNZ", "LOOPZ", "MASKMOVQ", "MAXPD", "MAXPS", "MAXSD", "MAXSS", "MFENCE", "MINPD", "MINPS", "MINSD",
    "MINSS", "MOV", "MOVAPD", "MOVAPS", "MOVD", "MOVDQA", "MOVDQU", "MOVHLPS", "MOVHPD", "MOVHPS", "MOVLHPS",
    "MOVLPD", "MOVLPS", "MOVMSKPD", "MOVMSKPS", "MOVNTDQ", "MOVNTI", "MOVNTPD", "MOVNTPS", "MOVNTQ", "MOVQ",
    "MOVS", "MOVSB", "MOVSD", "MOVSQ", "MOVSS", "MOVSW", "MOVSX", "MOVSXD", "MOVUPD", "MOVUPS", "MOVZX", "MUL",
    "MULPD", "MULPS", "MULSD", "MULSS", "NEG", "NOP", "NOT", "OR", "ORPD", "ORPS", "OUT", "OUTS", "OUTSB",
    "OUTSD", "OUTSW", "PACKSSDW", "PACKSSWB", "PACKUSWB", "PADDB", "PADDD", "PADDQ", "PADDSB", "PADDSW",
    "PADDUSB", "PADDUSW", "PADDW", "PAND", "PANDN", "PAUSE", "PAVGB", "PAVGW", "PCMPEQB", "PCMPEQD", "PCMPEQW",
    "PCMPGTB", "PCMPGTD", "PCMPGTW", "PEXTRW", "PINSRW", "PMADDWD", "PMAXSW", "PMAXUB", "PMINSW", "PMINUB",
    "PMOVMSKB", "PMULHUW", "PMULHW", "PMULLW", "PMULUDQ", "POP", "POPF", "POPFQ", "POR", "PREFETCHNTA",
    "PREFETCHT0", "PREFETCHT1", "PREFETCHT2", "PSADBW", "PSHUFD", "PSHUFHW", "PSHUFLW", "PSHUFW", "PSLLD",
    "PSLLDQ", "PSLLQ", "PSLLW", "PSRAD", "PSRAW", "PSRLD", "PSRLDQ", "PSRLQ", "PSRLW", "PSUBB", "PSUBD",
    "PSUBQ", "PSUBSB", "PSUBSW", "PSUBUSB", "PSUBUSW", "PSUBW", "PUNPCKHBW", "PUNPCKHDQ", "PUNPCKHQDQ",
    "PUNPCKHWD", "PUNPCKLBW", "PUNPCKLDQ", "PUNPCKLQDQ", "PUNPCKLWD", "PUSH", "PUSHF", "PUSHFQ", "PXOR", "RCL",
    "RCPPS", "RCPSS", "RCR", "RDMSR", "RDPMC", "RDTSC", "REP", "REPE", "REPNE", "REPNZ", "REPZ", "RET", "ROL",
    "ROR", "RSQRTPS", "RSQRTSS", "SAHF", "SAL", "SAR", "SBB", "SCAS", "SCASB", "SCASD", "SCASQ", "SCASW",
    "SETA", "SETAE", "SETB", "SETBE", "SETC", "SETE", "SETG", "SETGE", "SETL", "SETLE", "SETNA", "SETNAE",
    "SETNB", "SETNBE", "SETNC", "SETNE", "SETNG", "SETNGE", "SETNL", "SETNLE", "SETNO", "SETNP", "SETNS",
    "SETNZ", "SETO", "SETP", "SETPE", "SETPO", "SETS", "SETZ", "SFENCE", "SHL", "SHLD", "SHR", "SHRD", "SHUFPD",
    "SHUFPS", "SQRTPD", "SQRTPS", "SQRTSD", "SQRTSS", "STC", "STD", "STI", "STMXCSR", "STOS", "STOSB", "STOSD",
    "STOSQ", "STOSW", "SUB", "SUBPD", "SUBPS", "SUBSD", "SUBSS", "TEST", "UCOMISD", "UCOMISS", "UNPCKHPD",
    "UNPCKHPS", "UNPCKLPD", "UNPCKLPS", "WAIT", "WBINVD", "WRMSR", "XADD", "XCHG", "XLAT", "XLATB", "XOR",
    "XORPD", "XORPS", nullptr,
};
// Filled only by build_mnemonic_index through build_first_index and then read by
// find_in_sorted_table, so build_mnemonic_index has to run before is_asm_mnemonic is used; it has
// 256 entries, one for each possible byte value.
int32_t mnemonic_first_index[256];

// Cuts the current expansion text at the next 0x01 and positions the parse
// pointer after it (used by the inline-assembly and skipped paths).
void move_to_next_separator(bool cut)
{
    // Scans forward to the next separator or to the end of the text, whichever comes first.
    while (*parse_pointer && *parse_pointer != STATEMENT_SEPARATOR) {
        parse_pointer++;
    }
    // When a separator is found, cut turns it into the string terminator so the text before it
    // reads as one statement, and more_statements = 1 tells the caller that another statement
    // follows; at the end of the text more_statements is 0.
    if (*parse_pointer == STATEMENT_SEPARATOR) {
        if (cut) {
            *parse_pointer = 0;
        }
        parse_pointer++;
        more_statements = 1;
    } else {
        more_statements = 0;
    }
}

// Inline assembly in a procedure names its locals through "equ" lines.
void emit_local_equates()
{
    // The back end's equates are requested only inside a procedure, so callers outside one may
    // call this freely.
    if (in_procedure) backend->name_locals_for_inline_assembly();
}

// Translates one inline-assembly operand: '#name' becomes the constant's
// value; everything else is copied up to the next ',' outside parentheses.
bool translate_asm_operand(std::string& out)
{
    // Leading blanks are skipped so that '#' and a variable name are recognised even after "MOV
    // eax, ".
    while (is_blank(*parse_pointer)) {
        parse_pointer++;
    }
    // A '#' counts only when an identifier start follows it. For example, with a constant SIZE =
    // 16, "#SIZE" is written as "16". A string or float constant, or an unknown name, gives
    // ERROR_CONSTANT_NOT_FOUND.
    if (*parse_pointer == '#' && identifier_start_chars[static_cast<unsigned char>(parse_pointer[1])]) {
        parse_pointer++;
        std::string name;
        while (identifier_chars[static_cast<unsigned char>(*parse_pointer)] || *parse_pointer == '$') {
            name += *parse_pointer++;
        }
        ConstantRecord* record = find_constant(name.c_str());
        if (!record || (record->flags & (constant_flag_string | constant_flag_float))) {
            set_error_format(ERROR_CONSTANT_NOT_FOUND, name.c_str());
            return false;
        }
        out += int_to_text(record->value.integer_value);
        // Trailing blanks are skipped so that the caller finds the ',' or the end directly at
        // parse_pointer.
        while (is_blank(*parse_pointer)) {
            parse_pointer++;
        }
        return true;
    }
    // A variable in scope named alone is its memory operand.
    if (identifier_start_chars[static_cast<unsigned char>(*parse_pointer)]) {
        // This look-ahead uses p, and parse_pointer moves only when a variable matches; otherwise
        // the copy below starts again at the operand's first byte.
        const char* p = parse_pointer;
        std::string name;
        while (identifier_chars[static_cast<unsigned char>(*p)] || *p == '$') {
            name += *p++;
        }
        while (is_blank(*p)) {
            p++;
        }
        VariableRecord* variable = nullptr;
        // The variable lookup runs only when the name stands alone. "MOV eax, counter" gets the
        // back end's memory operand for counter, while "counter+4" is not looked up and is copied
        // as text.
        if (*p == 0 || *p == ',' || *p == STATEMENT_SEPARATOR) {
            variable = find_variable_scoped(name.c_str(), false);
        }
        if (variable) {
            out += backend->format_variable_operand(variable);
            parse_pointer = const_cast<char*>(p);
            return true;
        }
    }
    // Parentheses are counted so that a comma inside them stays part of the operand; "(a,b)" is
    // copied whole.
    int depth = 0;
    while (*parse_pointer && *parse_pointer != STATEMENT_SEPARATOR && (depth > 0 || *parse_pointer != ',')) {
        if (*parse_pointer == '(') {
            depth++;
        } else if (*parse_pointer == ')') {
            depth--;
        }
        out += *parse_pointer++;
    }
    // An operand that still has an open parenthesis at the end of the statement is a syntax error.
    if (depth > 0) {
        set_error(ERROR_SYNTAX);
        return false;
    }
    // Trailing blanks are trimmed so the next ',' joins directly onto this operand.
    while (!out.empty() && is_blank(out.back())) {
        out.pop_back();
    }
    return true;
}

}  // namespace

// inline_asm_line: "!" text
// Inline assembly after '!': copied unchanged as one line.
void compile_inline_asm_line()
{
    // Inside a skipped conditional branch the statement is passed over without being cut, and
    // nothing is written.
    if (skipping_compiler_branch()) {
        move_to_next_separator(false);
        return;
    }
    find_statement_end();
    // Local equates are emitted only for code inside a procedure; data-section text does not get
    // them.
    if (in_procedure && !in_datasection) emit_local_equates();
    char* text = parse_pointer;
    // During expansion the text ends at the next separator, which is cut so that only this
    // statement is copied. Otherwise the whole rest of the line is the assembly text, and
    // parse_pointer moves to its end.
    if (expansion_pending) {
        move_to_next_separator(true);
    } else {
        more_statements = 0;
        parse_pointer += std::strlen(parse_pointer);
    }
    // In a data section the line goes to the data output with a newline appended; elsewhere
    // emit_line writes it into the code.
    if (in_datasection) {
        std::string line = text;
        line += '\n';
        emit_data_text(line.c_str());
    } else {
        emit_line(text);
    }
    // TOKEN_END tells the caller that this statement is fully consumed.
    token_code = TOKEN_END;
}

// asm_statement: mnemonic [operand {"," operand}]   (at most three operands)
void compile_asm_line(char* text)
{
    // Under debugger_code, the flags are pushed before the DBLA marker and restored by the POPFQ
    // after it.
    if (debugger_code) {
        emit_line(" PUSHFQ");
        emit_line(" PUSH rcx");
    }
    emit_marker("DBLA");
    if (debugger_code) {
        emit_line(" POPFQ");
    }
    // Called without a guard here, because emit_local_equates checks in_procedure itself.
    emit_local_equates();
    parse_pointer = text;
    std::string line;
    // The mnemonic is copied exactly as written, keeping its letter case.
    while (identifier_chars[static_cast<unsigned char>(*parse_pointer)]) {
        line += *parse_pointer++;
    }
    while (is_blank(*parse_pointer)) {
        parse_pointer++;
    }
    // At most three operands are allowed; for example "IMUL eax, ebx, 4" is accepted, and a fourth
    // operand gives a syntax error before anything is emitted.
    int operands = 0;
    // The loop also stops on any error raised while translating an operand.
    while (*parse_pointer && *parse_pointer != STATEMENT_SEPARATOR && error_number == 0) {
        if (operands == 3) {
            set_error(ERROR_SYNTAX);
            return;
        }
        // The first operand is separated from the mnemonic by a space and later ones by commas, so
        // "MOV eax, #SIZE" becomes "MOV eax,16".
        line += operands == 0 ? " " : ",";
        // A failed operand returns before the line is emitted; the error state already holds the
        // reason.
        if (!translate_asm_operand(line)) {
            return;
        }
        operands++;
        // The comma between operands is consumed here because translate_asm_operand stops in front
        // of it.
        if (*parse_pointer == ',') {
            parse_pointer++;
        }
    }
    // The separator is handled as in move_to_next_separator but without cutting, since the
    // statement text has already been copied into line.
    if (*parse_pointer == STATEMENT_SEPARATOR) {
        parse_pointer++;
        more_statements = 1;
    } else {
        more_statements = 0;
    }
    token_code = TOKEN_END;
    // The translated instruction is written only after every operand succeeded.
    emit_line(line.c_str());
}

void build_mnemonic_index()
{
    build_first_index(MnemonicTable, mnemonic_first_index);
}

int is_asm_mnemonic(const char* word)
{
    // A null or empty word returns 0 without a table lookup.
    return word && word[0] ? find_in_sorted_table(MnemonicTable, mnemonic_first_index, word) : 0;
}
