#!/usr/bin/env python3
"""Mutation check: a program a compiler accepts must build.

    tests/mutation/mutation_check.py [-b BUILD] [-t SECONDS] [-s FIRST_SEED]
                                     [--seeds A-B] [-j JOBS] [-o OUTPUT]
                                     [--no-reduce] [--replay FOLDER]

Each seed makes one mutant: it picks a source (half the seeds one of
tests/e2e/programs/*.zd, half one of the fixed differential set, as
tests/compare_generated.py lists them; checks.zdi is written into a program
that includes it, and lines of inline assembly are left out: a tool may
refuse them mutated, rightly), one switch set (none, /DEBUGGER, or
/OPTIMIZER /THREAD) and one to three mutations (none inside an Import
block, whose mutated names the linker may refuse rightly too):
  drop-token       removes a token
  empty-parens     removes what a pair of parentheses holds
  drop-operand     removes an operand, with or without its operator or comma
  comment-keyword  puts a comment after a keyword (the rest of the line goes)
  join-lines       joins two lines, with ":" or with a space
  repeat           repeats a statement, on its own line or after ":"
  deepen           nests an operand in parentheses or a line in blocks,
                   from one level to a few hundred
Both compilers check each mutant with /CHECK; each that accepts it builds it
in full (/OUTPUT, through the real assembler, C compiler and linker; nothing
is run). A failed build counts only when the compiler builds the unmutated
source with the same switches. A finding is:
  tool     the build stops with "Error: Assembler" (the assembler, or
           zdcompilerc's C compiler, refused the generated text)
  linker   the build stops with "Error: Linker"
  check    the build stops with a compile error of its own although /CHECK
           accepted the program (/CHECK must report what the compilation
           reports)
  crash    a compiler ends by a signal, with an exit code other than 0 and 1,
           or with "Internal error"
  timeout  a compiler runs longer than COMPILE_TIMEOUT_SECONDS
  other    any other failed build (for example no program file written)
Findings are grouped in classes by kind, compiler and the first line of the
refusal with its numbers and names left out. The first KEEP_PER_CLASS of each
class are kept in the output folder (mutant, compiler output and, unless
--no-reduce, a reduction to the fewest lines and tokens that still give the
same class); summary.txt lists every class with its count and seeds,
findings.tsv every finding.

-t SECONDS    runs consecutive seeds from -s (default: a random one) until
              the time is spent (default 60 without --seeds)
--seeds A-B   runs these seeds ("A-B" or "A,B,C"); with -t, stops early
--replay DIR  checks every DIR/*.zd instead (kept inputs, such as the
              reductions; a line "; switches: ..." gives the switches
              besides /CONSOLE)
--no-reduce   keeps the findings unreduced; --reduce-seconds N limits the
              reduction of each class (default REDUCE_SECONDS)
-o OUTPUT     the output folder (default: a temporary one, removed when
              nothing was found)

Exit code: 0 when nothing was found, 1 on findings, 2 on a fault of the tool
or of the build (no compiler, or no mutant built at all).
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import compare_generated  # noqa: E402  (the list of sources)

COMPILERS = ("zdcompiler", "zdcompilerc")
SWITCH_SETS = ((), ("/DEBUGGER",), ("/OPTIMIZER", "/THREAD"))
COMPILE_TIMEOUT_SECONDS = 60
DEFAULT_SECONDS = 60
KEEP_PER_CLASS = 3
REDUCE_SECONDS = 60
REDUCE_CLASSES_AT_MOST = 12
SMALL_CHUNK_LINES = 4
SUMMARY_LINES_AT_MOST = 20
PROGRESS_SECONDS = 300
COUNTS_LINE = ("%(mutants)d mutants, %(checked)d checks by a compiler (%(skipped)d more skipped: the source "
               "fails unmutated), %(accepted)d accepted by /CHECK, %(built)d built, %(findings)d findings")
CHECKS_INCLUDE = "checks.zdi"
KEPT_PREFIX = "kept/"
REPLAY_SWITCHES = re.compile(r"^;\s*switches:(.*)$", re.M)

# How many mutations one seed applies, and how deep a deepened nesting goes
# (each value equally likely): mostly shallow, now and then past the limits
# of the tools.
MUTATION_COUNTS = (1, 1, 1, 2, 2, 3)
NESTING_DEPTHS = (1, 2, 3, 5, 12, 40, 130, 260, 300)
REPEAT_COUNTS = (1, 1, 2, 3, 20)
MUTATION_ATTEMPTS = 20

# ---------------------------------------------------------------- tokens

TOKEN = re.compile(r"""
    (?P<newline>\r?\n)
  | (?P<comment>;[^\n]*)
  | (?P<string>~"(?:\\.|[^"\\\n])*"?|"[^"\n]*"?|'[^'\n]*'?)
  | (?P<number>\$[0-9A-Fa-f]+|[0-9]+(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?)
  | (?P<word>[#?@]?[A-Za-z_][A-Za-z0-9_]*\$?)
  | (?P<colon>:(?!:))
  | (?P<operator><>|<=|>=|=<|=>|<<|>>|::|[-+*/%&|!~<>=(),.\\\[\]{}^@#?])
  | (?P<space>[ \t]+)
  | (?P<other>.)
""", re.X)
IMPORT_BLOCK = re.compile(r"^[ \t]*ImportC?\b.*?^[ \t]*EndImport\b[^\n]*", re.M | re.S | re.I)
CODE_KINDS = ("string", "number", "word", "operator", "other")
OPERAND_KINDS = ("string", "number", "word")
# Words that stand inside a statement and take what follows them.
INNER_KEYWORDS = {"to", "step", "and", "or", "xor", "not", "as", "case", "default"}
# Blocks a line is nested in by "deepen": (opening line, closing line).
NESTING_BLOCKS = (
    ("If #True", "EndIf"),
    ("While #False", "Wend"),
    ("Repeat", "Until #True"),
    ("Select 1 : Case 1", "EndSelect"),
)


class Token:
    __slots__ = ("kind", "start", "end")

    def __init__(self, kind, start, end):
        self.kind, self.start, self.end = kind, start, end


def tokens_of(text):
    """The tokens of a source, spaces left out; those of an Import block are
    of the kind "kept", which no mutation touches: a mutated one may name
    what no library has, which the linker rightly refuses."""
    kept = [(m.start(), m.end()) for m in IMPORT_BLOCK.finditer(text)]
    tokens = []
    for m in TOKEN.finditer(text):
        if m.lastgroup == "space":
            continue
        inside = any(start <= m.start() < end for start, end in kept)
        tokens.append(Token("kept" if inside and m.lastgroup != "newline" else m.lastgroup, m.start(), m.end()))
    return tokens


def statements_of(tokens):
    """(first, last) token indexes of each statement: code tokens between line
    ends and ":" separators, comments left out."""
    spans, first = [], None
    for i, token in enumerate(tokens + [Token("newline", 0, 0)]):
        if token.kind in ("newline", "colon", "comment", "kept"):
            if first is not None:
                spans.append((first, last))
            first = None
        else:
            if first is None:
                first = i
            last = i
    return spans


def matching_parenthesis(text, tokens, index):
    """The index of the ")" that closes the "(" at index, or None."""
    depth = 0
    for j in range(index, len(tokens)):
        piece = text[tokens[j].start:tokens[j].end]
        if tokens[j].kind == "newline":
            return None
        if piece == "(":
            depth += 1
        elif piece == ")":
            depth -= 1
            if depth == 0:
                return j
    return None


def piece_of(text, token):
    return text[token.start:token.end]


def splice(text, start, end, insert=""):
    return text[:start] + insert + text[end:]


def line_bounds(text, position):
    """Start and end (before the line feed) of the line holding position."""
    start = text.rfind("\n", 0, position) + 1
    end = text.find("\n", position)
    return start, len(text) if end < 0 else end


# ------------------------------------------------------------- mutations
# Each takes the text, its tokens and the random source and returns the
# mutated text, or None when the text offers no place for it.

def mutate_drop_token(text, tokens, rng):
    places = [t for t in tokens if t.kind in CODE_KINDS]
    if not places:
        return None
    token = rng.choice(places)
    return splice(text, token.start, token.end, " ")


def mutate_empty_parens(text, tokens, rng):
    pairs = []
    for i, token in enumerate(tokens):
        if piece_of(text, token) == "(":
            j = matching_parenthesis(text, tokens, i)
            if j is not None and j > i + 1:
                pairs.append((i, j))
    if not pairs:
        return None
    i, j = rng.choice(pairs)
    return splice(text, tokens[i].end, tokens[j].start)


def operand_end(text, tokens, index):
    """The last token index of the operand starting at index: a word with the
    parenthesis after it (a call or an element) is taken whole."""
    if index + 1 < len(tokens) and piece_of(text, tokens[index + 1]) == "(" and tokens[index].kind == "word":
        closing = matching_parenthesis(text, tokens, index + 1)
        if closing is not None:
            return closing
    return index


def mutate_drop_operand(text, tokens, rng):
    places = []
    for i, token in enumerate(tokens):
        if token.kind not in OPERAND_KINDS:
            continue
        before = tokens[i - 1] if i > 0 else None
        if before is not None and before.kind == "operator" and piece_of(text, before) not in ("(", ")"):
            places.append((i, i - 1))
        elif before is not None and piece_of(text, before) == "(":
            places.append((i, None))
    if not places:
        return None
    index, operator = rng.choice(places)
    last = operand_end(text, tokens, index)
    start = tokens[operator].start if operator is not None and rng.random() < 0.5 else tokens[index].start
    return splice(text, start, tokens[last].end)


def mutate_comment_keyword(text, tokens, rng):
    places = []
    for first, last in statements_of(tokens):
        if first < last and tokens[first].kind == "word":
            places.append(first)
        for i in range(first + 1, last):
            if tokens[i].kind == "word" and piece_of(text, tokens[i]).lower() in INNER_KEYWORDS:
                places.append(i)
    if not places:
        return None
    token = tokens[rng.choice(places)]
    return splice(text, token.end, token.end, " ;")


def mutate_join_lines(text, tokens, rng):
    places = [i for i in range(1, len(tokens) - 1)
              if tokens[i].kind == "newline" and tokens[i - 1].kind in CODE_KINDS and tokens[i + 1].kind in CODE_KINDS]
    if not places:
        return None
    token = tokens[rng.choice(places)]
    return splice(text, token.start, token.end, rng.choice((" : ", " ")))


def mutate_repeat(text, tokens, rng):
    spans = statements_of(tokens)
    if not spans:
        return None
    first, last = rng.choice(spans)
    statement = text[tokens[first].start:tokens[last].end]
    count = rng.choice(REPEAT_COUNTS)
    if rng.random() < 0.5:
        return splice(text, tokens[last].end, tokens[last].end, (" : " + statement) * count)
    line_start, line_end = line_bounds(text, tokens[first].start)
    line = text[line_start:line_end]
    return splice(text, line_end, line_end, ("\n" + line) * count)


def mutate_deepen(text, tokens, rng):
    depth = rng.choice(NESTING_DEPTHS)
    if rng.random() < 0.5:
        places = [i for i, t in enumerate(tokens)
                  if t.kind in OPERAND_KINDS and i > 0 and tokens[i - 1].kind in ("operator", "word")]
        if not places:
            return None
        index = rng.choice(places)
        last = operand_end(text, tokens, index)
        operand = text[tokens[index].start:tokens[last].end]
        return splice(text, tokens[index].start, tokens[last].end, "(" * depth + operand + ")" * depth)
    spans = statements_of(tokens)
    if not spans:
        return None
    first, _ = rng.choice(spans)
    line_start, line_end = line_bounds(text, tokens[first].start)
    opening, closing = rng.choice(NESTING_BLOCKS)
    line = text[line_start:line_end]
    return text[:line_start] + (opening + "\n") * depth + line + ("\n" + closing) * depth + text[line_end:]


MUTATIONS = (
    ("drop-token", mutate_drop_token),
    ("empty-parens", mutate_empty_parens),
    ("drop-operand", mutate_drop_operand),
    ("comment-keyword", mutate_comment_keyword),
    ("join-lines", mutate_join_lines),
    ("repeat", mutate_repeat),
    ("deepen", mutate_deepen),
)

# --------------------------------------------------------------- sources


class Source:
    __slots__ = ("name", "text", "switches")

    def __init__(self, name, text, switches):
        self.name, self.text, self.switches = name, text, tuple(switches)


def with_checks_written_in(text):
    """The source with its XIncludeFile of checks.zdi replaced by the file's
    text, so that a mutant (and its reduction) stands alone."""
    include = re.compile(r'^[ \t]*XIncludeFile[ \t]+"%s"[ \t]*$' % re.escape(CHECKS_INCLUDE), re.M)
    if not include.search(text):
        return text
    with open(os.path.join(compare_generated.E2E, "programs", CHECKS_INCLUDE), encoding="utf-8") as f:
        checks = f.read().rstrip("\n")
    return include.sub(lambda _: checks, text, count=1)


def without_inline_assembly(text):
    """The source without its lines of inline assembly ("!" lines and
    EnableASM blocks): the tools may refuse a mutated one rightly, and
    mutants are never run, so the jumps they made do not matter."""
    lines, inside = [], False
    for line in text.split("\n"):
        word = line.strip().lower()
        if word == "enableasm":
            inside = True
        elif word == "disableasm":
            inside = False
        elif not inside and not word.startswith("!"):
            lines.append(line)
    return "\n".join(lines)


def load_sources():
    """The e2e programs and the fixed differential set, in two lists."""
    programs, generated = [], []
    for name, text, switches in compare_generated.collect_cases():
        source = Source(name, without_inline_assembly(with_checks_written_in(text)), switches)
        if name.startswith("programs/"):
            programs.append(source)
        elif name.startswith("difftest/"):
            generated.append(source)
    return programs, generated


class Mutant:
    __slots__ = ("seed", "source", "switches", "mutations", "text")

    def __init__(self, seed, source, switches, mutations, text):
        self.seed, self.source, self.switches, self.mutations, self.text = seed, source, switches, mutations, text


def make_mutant(seed, sources):
    """The mutant of a seed: the same seed always makes the same mutant. Half
    the seeds take an e2e program, half a generated one."""
    rng = random.Random(seed)
    source = rng.choice(rng.choice(sources))
    switches = source.switches + rng.choice(SWITCH_SETS)
    text, applied = source.text, []
    wanted = rng.choice(MUTATION_COUNTS)
    for _ in range(MUTATION_ATTEMPTS):
        if len(applied) == wanted:
            break
        name, mutate = rng.choice(MUTATIONS)
        mutated = mutate(text, tokens_of(text), rng)
        if mutated is not None and mutated != text:
            text = mutated
            applied.append(name)
    return Mutant(seed, source.name, switches, applied, text)


# ---------------------------------------------------------------- builds

ERROR_LINE = re.compile(r"^Error: Line \d+ - (.*)$", re.M)
FASM_ERROR = re.compile(r"^error: (.*)$", re.M)
FASM_PROCESSED = re.compile(r"^processed: *(\S*)", re.M)
C_ERROR = re.compile(r"error: (.*)$", re.M)
QUOTED = re.compile(r"'[^']*'|\"[^\"]*\"")
NUMBER = re.compile(r"\b\d+\b")


def run_compiler(home, compiler, folder, arguments):
    """(exit code or "timeout", printed text) of one compiler run."""
    command = [os.path.join(home, "Compilers", compiler), "main.zd"] + list(arguments)
    try:
        done = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=COMPILE_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return "timeout", ""
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", errors="replace")


def normalised(text):
    return NUMBER.sub("N", QUOTED.sub("'X'", text.strip()))[:160]


def crash_or_timeout(code, printed):
    """The finding of a run that did not end as a compiler ends, or None."""
    if code == "timeout":
        return "timeout", "timeout"
    if code < 0:
        return "crash", "signal %d" % -code
    if code not in (0, 1):
        return "crash", "exit code %d" % code
    if "Internal error:" in printed:
        return "crash", normalised(printed[printed.index("Internal error:"):].splitlines()[0])
    return None


def tool_key(compiler, printed):
    """What the refusing tool said, its first error line reduced to its form."""
    text = printed[printed.index("Error: Assembler"):]
    if compiler == "zdcompiler":
        error = FASM_ERROR.search(text)
        processed = FASM_PROCESSED.search(text)
        return "%s [%s]" % (normalised(error.group(1)) if error else "?", processed.group(1).upper() if processed else "?")
    error = C_ERROR.search(text)
    return normalised(error.group(1)) if error else "?"


def build_outcome(home, compiler, folder, text, switches):
    """(state, key, printed text) of one compiler on one text: the state is
    "refused" (by /CHECK), "built" or the kind of finding, the key what
    tells findings of one kind apart."""
    with open(os.path.join(folder, "main.zd"), "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text)
    code, printed = run_compiler(home, compiler, folder, list(switches) + ["/CHECK", "/QUIET"])
    finding = crash_or_timeout(code, printed)
    if finding:
        return finding[0], finding[1] + " in /CHECK", printed
    if code != 0:
        return "refused", "", printed
    program = os.path.join(folder, "program.exe")
    if os.path.exists(program):
        os.remove(program)
    code, printed = run_compiler(home, compiler, folder, list(switches) + ["/QUIET", "/OUTPUT", "program.exe"])
    finding = crash_or_timeout(code, printed)
    if finding:
        return finding[0], finding[1], printed
    if "Error: Assembler" in printed:
        return "tool", tool_key(compiler, printed), printed
    if "Error: Linker" in printed:
        return "linker", normalised(printed.split("Error: Linker", 1)[1]), printed
    error = ERROR_LINE.search(printed)
    if error:
        return "check", "/CHECK accepted, the build: " + normalised(error.group(1)), printed
    if code != 0 or not os.path.exists(program):
        return "other", normalised(printed) or "exit code %d, no program file" % code, printed
    return "built", "", printed


def same_finding(outcome, other):
    """Whether two outcomes are the same finding (their texts aside)."""
    return outcome[:2] == other[:2]


def is_finding(outcome):
    return outcome[0] not in ("refused", "built")


class Baselines:
    """Whether a compiler builds a source, unmutated, with a switch set:
    measured once per triple, by the first worker that needs it (only
    after a finding, so it costs little)."""

    def __init__(self, home, sources):
        self.home = home
        self.texts = {source.name: source.text for group in sources for source in group}
        self.results = {}
        self.lock = threading.Lock()

    def builds(self, name, compiler, switches, work):
        key = (name, compiler, switches)
        with self.lock:
            entry = self.results.get(key)
            if entry is None:
                entry = self.results[key] = [threading.Event(), False]
                measure = True
            else:
                measure = False
        if measure:
            folder = tempfile.mkdtemp(dir=work)
            entry[1] = build_outcome(self.home, compiler, folder, self.texts[name], switches)[0] == "built"
            shutil.rmtree(folder, ignore_errors=True)
            entry[0].set()
        entry[0].wait()
        return entry[1]


# -------------------------------------------------------------- reduction

def halving_sizes(count):
    """Line chunk sizes from half the text down to 1."""
    sizes, chunk = [], max(1, count // 2)
    while chunk >= 1:
        sizes.append(chunk)
        chunk //= 2
    return sizes


def remove_line_chunks(lines, same, deadline, sizes, step_of):
    """Removes chunks of lines, of each size in turn, while the text stays
    the same finding; returns the lines left and whether any went."""
    changed = False
    for chunk in sizes:
        step, start = step_of(chunk), 0
        while start < len(lines) and time.monotonic() < deadline:
            candidate = lines[:start] + lines[start + chunk:]
            if candidate and same("\n".join(candidate)):
                lines, changed = candidate, True
            else:
                start += step
    return lines, changed


def remove_tokens(text, same, deadline):
    """Removes single tokens, the last first, while the text stays the same
    finding; returns the text left and whether any token went."""
    changed = False
    tokens = tokens_of(text)
    index = len(tokens) - 1
    while index >= 0 and time.monotonic() < deadline:
        token = tokens[index]
        if token.kind in CODE_KINDS:
            candidate = splice(text, token.start, token.end)
            if same(candidate):
                text, changed = candidate, True
                tokens = tokens_of(text)
        index = min(index, len(tokens)) - 1
    return text, changed


def reduce_text(home, compiler, switches, text, outcome, work, seconds):
    """The text cut down while the compiler still gives the same outcome:
    comment lines, then halving chunks of lines, then small chunks at every
    line (a block's opening and closing lines go together), then single
    tokens, again until nothing more goes; stops after seconds."""
    deadline = time.monotonic() + seconds
    folder = tempfile.mkdtemp(dir=work)

    def same(candidate):
        return same_finding(build_outcome(home, compiler, folder, candidate, switches), outcome)

    stripped = "\n".join(line for line in text.split("\n") if line.strip() and not line.strip().startswith(";"))
    if stripped != text and same(stripped):
        text = stripped
    while time.monotonic() < deadline:
        lines = text.split("\n")
        lines, changed = remove_line_chunks(lines, same, deadline, halving_sizes(len(lines)), lambda chunk: chunk)
        if not changed:
            lines, changed = remove_line_chunks(lines, same, deadline, range(SMALL_CHUNK_LINES, 1, -1),
                                                lambda chunk: 1)
        text, tokens_changed = remove_tokens("\n".join(lines), same, deadline)
        if not changed and not tokens_changed:
            break
    shutil.rmtree(folder, ignore_errors=True)
    return text + "\n"


# ------------------------------------------------------------------- run

class Finding:
    __slots__ = ("seed", "source", "mutations", "compiler", "switches", "outcome", "text")

    def __init__(self, seed, source, mutations, compiler, switches, outcome, text):
        self.seed, self.source, self.mutations = seed, source, mutations
        self.compiler, self.switches, self.outcome, self.text = compiler, switches, outcome, text


def class_name(compiler, outcome):
    return "%s %s: %s" % (outcome[0], compiler, outcome[1])


def class_folder(name):
    return re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_")[:80]


def check_mutant(home, baselines, work, mutant, compiler):
    """The finding of one compiler on one mutant, or None, and the mutant's
    state: "refused" by /CHECK, "built", "finding", or "skipped" (a finding
    on a source that fails unmutated too)."""
    folder = tempfile.mkdtemp(dir=work)
    outcome = build_outcome(home, compiler, folder, mutant.text, mutant.switches)
    shutil.rmtree(folder, ignore_errors=True)
    if is_finding(outcome):
        if not baselines.builds(mutant.source, compiler, mutant.switches, work):
            return None, "skipped"
        return Finding(mutant.seed, mutant.source, mutant.mutations, compiler, mutant.switches, outcome,
                       mutant.text), "finding"
    return None, outcome[0]


def seeds_from(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            first, last = part.split("-", 1)
            seeds.extend(range(int(first), int(last) + 1))
        elif part:
            seeds.append(int(part))
    return seeds


def replay_mutants(folder):
    """Kept inputs as mutants: each file once, with the switches of its
    "; switches:" line and /CONSOLE."""
    mutants = []
    for number, name in enumerate(sorted(f for f in os.listdir(folder) if f.endswith(".zd"))):
        with open(os.path.join(folder, name), encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        given = REPLAY_SWITCHES.search(text)
        switches = ("/CONSOLE",) + tuple(given.group(1).split() if given else ())
        mutants.append(Mutant(number, KEPT_PREFIX + name, switches, ["kept"], text))
    return mutants


class ReplayBaselines:
    """Kept inputs have no unmutated source: every compiler builds them."""

    def builds(self, *_):
        return True


def finding_label(finding):
    """The seed of a mutant, the file name of a kept input."""
    if finding.source.startswith(KEPT_PREFIX):
        return finding.source[len(KEPT_PREFIX):]
    return "seed_%d" % finding.seed


def write_finding(output, finding, reduced):
    folder = os.path.join(output, class_folder(class_name(finding.compiler, finding.outcome)))
    os.makedirs(folder, exist_ok=True)
    stem = os.path.join(folder, "%s_%s" % (finding_label(finding).replace(".zd", ""), finding.compiler))
    header = "; switches: %s\n" % " ".join(s for s in finding.switches if s != "/CONSOLE")
    with open(stem + ".zd", "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(finding.text)
    with open(stem + ".txt", "w") as f:
        f.write("%s: %s, %s, mutations %s\n%s\n\n%s main.zd %s /QUIET /OUTPUT program.exe printed:\n%s" % (
            finding_label(finding), finding.source, " ".join(finding.switches), " ".join(finding.mutations),
            class_name(finding.compiler, finding.outcome), finding.compiler, " ".join(finding.switches),
            finding.outcome[2]))
    if reduced is not None:
        with open(stem + ".reduced.zd", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(header + reduced)
    return stem


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-b", "--build", default=os.path.join(ROOT, "build"), help="build (or installation) checked")
    parser.add_argument("-t", "--seconds", type=float, help="time budget in seconds")
    parser.add_argument("-s", "--seed", type=int, help="first seed of a timed run")
    parser.add_argument("--seeds", help='seeds to run: "A-B" or "A,B,C"')
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("-o", "--output", help="folder for the findings and summary.txt")
    parser.add_argument("--no-reduce", action="store_true", help="keep findings as they are")
    parser.add_argument("--reduce-seconds", type=float, default=REDUCE_SECONDS,
                        help="time spent on reducing one class (default %d)" % REDUCE_SECONDS)
    parser.add_argument("--replay", help="check the kept inputs of this folder instead")
    args = parser.parse_args()

    home = next((os.path.abspath(folder) for folder in (os.path.join(args.build, "zandrel"), args.build)
                 if all(os.path.exists(os.path.join(folder, "Compilers", c)) for c in COMPILERS)), None)
    if home is None:
        print("mutation_check: no installation with both compilers in %s" % args.build)
        return 2
    output = os.path.abspath(args.output) if args.output else tempfile.mkdtemp(prefix="zandrel_mutation_")
    os.makedirs(output, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zandrel_mutation_work_")
    if args.replay:
        mutants = iter(replay_mutants(args.replay))
        baselines = ReplayBaselines()
        seconds = args.seconds
    else:
        sources = load_sources()
        baselines = Baselines(home, sources)
        if args.seeds:
            seed_list = seeds_from(args.seeds)
            seconds = args.seconds
        else:
            first = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
            seed_list = range(first, 1 << 62)
            seconds = args.seconds if args.seconds is not None else DEFAULT_SECONDS
            print("mutation_check: seeds from %d" % first)
        mutants = (make_mutant(seed, sources) for seed in seed_list)
    deadline = time.monotonic() + seconds if seconds is not None else None

    counts = {"mutants": 0, "checked": 0, "skipped": 0, "accepted": 0, "built": 0, "findings": 0}
    next_progress = time.monotonic() + PROGRESS_SECONDS
    classes = {}
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs))
    pending = set()
    exhausted = False
    while True:
        while not exhausted and len(pending) < 2 * max(1, args.jobs) and (deadline is None or time.monotonic() < deadline):
            mutant = next(mutants, None)
            if mutant is None:
                exhausted = True
                break
            counts["mutants"] += 1
            for compiler in COMPILERS:
                pending.add(pool.submit(check_mutant, home, baselines, work, mutant, compiler))
        if not pending:
            break
        done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
        if time.monotonic() >= next_progress:
            print(COUNTS_LINE % counts, flush=True)
            next_progress += PROGRESS_SECONDS
        for future in done:
            finding, state = future.result()
            counts["skipped" if state == "skipped" else "checked"] += 1
            if state in ("built", "finding"):
                counts["accepted"] += 1
            if state == "built":
                counts["built"] += 1
            if finding is not None:
                counts["findings"] += 1
                classes.setdefault(class_name(finding.compiler, finding.outcome), []).append(finding)

    # The first few of each class are kept, and the first of each reduced.
    reductions = {}
    if not args.no_reduce:
        for name, found in sorted(classes.items(), key=lambda item: -len(item[1]))[:REDUCE_CLASSES_AT_MOST]:
            first = found[0]
            reductions[name] = pool.submit(reduce_text, home, first.compiler, first.switches, first.text, first.outcome,
                                           work, args.reduce_seconds)
    summary = []
    for name, found in sorted(classes.items(), key=lambda item: -len(item[1])):
        reduced = reductions[name].result() if name in reductions else None
        stems = [write_finding(output, finding, reduced if i == 0 else None)
                 for i, finding in enumerate(found[:KEEP_PER_CLASS])]
        summary.append("%d x %s\n  found by: %s\n  kept: %s" % (
            len(found), name, " ".join(finding_label(f) for f in found[:50]) + (" ..." if len(found) > 50 else ""),
            os.path.relpath(stems[0], output)))
        if reduced is not None and reduced.count("\n") <= SUMMARY_LINES_AT_MOST:
            summary.append("  reduced (%s):\n    %s" % (" ".join(found[0].switches),
                                                         reduced.rstrip("\n").replace("\n", "\n    ")))
    pool.shutdown()
    shutil.rmtree(work, ignore_errors=True)
    head = COUNTS_LINE % counts
    with open(os.path.join(output, "summary.txt"), "w") as f:
        f.write(head + "\n" + "\n".join(summary) + ("\n" if summary else ""))
    with open(os.path.join(output, "findings.tsv"), "w") as f:
        for name, found in sorted(classes.items()):
            for finding in found:
                f.write("\t".join((finding_label(finding), finding.compiler, " ".join(finding.switches), finding.source,
                                   " ".join(finding.mutations), name)) + "\n")
    print(head)
    for line in summary:
        print(line)
    if counts["findings"]:
        print("mutation_check: findings kept in %s" % output)
        return 1
    if not args.output:
        shutil.rmtree(output, ignore_errors=True)
    if counts["built"] == 0 and counts["mutants"] > 0:
        print("mutation_check: no mutant was built; the build or the tool is at fault")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
