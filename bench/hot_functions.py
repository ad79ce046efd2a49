#!/usr/bin/env python3
"""Lists the compilers' functions that small compilations run, for their link.

    bench/hot_functions.py [--build DIR] [--output-folder DIR]

Compiles an empty program and each shape of bench/compile_speed.py at 1,000
statements with zdcompiler (/CHECK and to zandrel.asm) and zdcompilerc (to
zandrel.c), the external tools stubbed, under callgrind, and writes for each
compiler the symbol names of its own functions that ran (those of the C++
runtime and zlib linked into it included) to bench/hot_functions_<compiler>.txt.

The build lays these functions out together at the start of each compiler's
code (CMakeLists.txt). A small compilation's memory is mostly the pages of
code it touches, and the system maps a program's code by blocks of 64 KB
around each page that is run: functions spread over the whole code map all
of it, and so does a compilation whose functions lie far apart in the list.
The runs are taken in a fixed order (RUN_ORDER: the smaller ones first, the
strings shape last, whose compilations have the most memory to spare), and
the functions are ordered by the runs that met them in that order: first
every function of the first run, those the second run also met at their
head; then the functions the second run met that the first did not, and so
on. So each run's functions lie together after those of the runs before it.
A name that no longer exists is passed over by the link, so the lists only
need making again when many functions changed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compile_speed  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STATEMENTS = 1000
# How each compiler is run: mode name -> (compiler, switches).
MODES = {"check": ("zdcompiler", ["/CHECK"]), "asm": ("zdcompiler", ["/OUTPUT", "program.exe"]),
         "c": ("zdcompilerc", ["/OUTPUT", "program.exe"])}
# The runs (mode, program) in the order their functions are laid out.
RUN_ORDER = [("check", "empty"), ("check", "arith"), ("check", "procedures"),
             ("asm", "empty"), ("asm", "arith"), ("asm", "procedures"),
             ("check", "strings"), ("asm", "strings"),
             ("c", "empty"), ("c", "arith"), ("c", "procedures"), ("c", "strings")]
# A symbol name the link script can hold as it stands (not an address that
# valgrind found no name for).
PLAIN_NAME = re.compile(r"(?!0x)[A-Za-z_.$][A-Za-z0-9_.$]*")
# The variants of a constructor or destructor that share the code (and the
# section) of the one a run calls: the base-object and the unified variant.
SHARED_VARIANTS = ((re.compile(r"C1(?=[EI])"), ("C2", "C4")), (re.compile(r"D1(?=Ev)"), ("D2", "D4")))


def functions_run(callgrind_file, binary_name):
    """The functions of `binary_name` that a callgrind run counted, in the order the file names them."""
    objects, functions, names = {}, {}, []
    current_object = None
    for line in open(callgrind_file, errors="replace"):
        match = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?", line)
        if match:
            if match.group(3):
                objects[match.group(2)] = match.group(3).strip()
            if match.group(1) == "ob":
                current_object = objects.get(match.group(2), "")
            continue
        match = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
        if not match:
            continue
        if match.group(3):
            functions[match.group(2)] = match.group(3).strip()
        if match.group(1) == "fn" and os.path.basename(current_object or "") == binary_name:
            name = re.sub(r"'\d+$", "", functions[match.group(2)])
            if name not in names:
                names.append(name)
    return names


def laid_out(runs):
    """The functions of `runs` (a list of function lists in RUN_ORDER) in their link order."""
    met = [set(functions) for functions in runs]
    first_met = {}
    for functions in runs:
        for function in functions:
            first_met.setdefault(function, len(first_met))
    order = sorted((f for f in first_met if PLAIN_NAME.fullmatch(f)),
                   key=lambda f: tuple(f not in run for run in met) + (first_met[f],))
    listed = []
    for function in order:
        for name in [function] + [pattern.sub(variant, function, count=1)
                                  for pattern, variants in SHARED_VARIANTS if pattern.search(function)
                                  for variant in variants]:
            if name not in listed:
                listed.append(name)
    return listed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output-folder", default=os.path.join(ROOT, "bench"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zandrel_hot_")
    try:
        home = compile_speed.make_stubbed_installation(os.path.join(args.build, "zandrel"), os.path.join(work, "installation"))
        programs = {"empty": ""}
        for shape, make in compile_speed.SHAPES.items():
            programs[shape] = make(STATEMENTS)[0]
        runs = {}
        for number, (mode, program) in enumerate(RUN_ORDER):
            compiler, switches = MODES[mode]
            folder = os.path.join(work, "run%d" % number)
            os.makedirs(folder)
            with open(os.path.join(folder, "program.zd"), "w") as f:
                f.write(programs[program])
            # One file per process: a started tool's fork writes its own.
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                            "--callgrind-out-file=" + os.path.join(folder, "callgrind.%p"),
                            os.path.join(home, "Compilers", compiler), "program.zd", "/CONSOLE", "/QUIET"] + switches,
                           cwd=folder, env=compile_speed.compiler_env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            functions = []
            for out in sorted(os.listdir(folder)):
                if out.startswith("callgrind."):
                    functions += [f for f in functions_run(os.path.join(folder, out), compiler) if f not in functions]
            runs.setdefault(compiler, []).append(functions)
        for compiler, compiler_runs in runs.items():
            listed = laid_out(compiler_runs)
            output = os.path.join(args.output_folder, "hot_functions_%s.txt" % compiler)
            with open(output, "w") as f:
                f.write("\n".join(listed) + "\n")
            print("%d functions written to %s" % (len(listed), output))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
