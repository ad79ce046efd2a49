#!/usr/bin/env python3
"""Lists the compilers' functions that small compilations run, for their link.

    bench/hot_functions.py [--build DIR] [--output FILE]

Compiles an empty program and each shape of bench/compile_speed.py at 1,000
statements with zdcompiler (/CHECK and to zandrel.asm) and zdcompilerc (to
zandrel.c), the external tools stubbed, under callgrind, and writes the
symbol names of the compilers' own functions that ran (those of the C++
runtime and zlib linked into them included) to bench/hot_functions.txt: the
functions more compilations ran first, in the order they were first met.

The build lays these functions out together at the start of the compilers'
code (CMakeLists.txt). A small compilation's memory is mostly the pages of
code it touches, and the system maps a program's code by blocks of 64 KB
around each page that is run: functions spread over the whole code map all
of it. A name that no longer exists is passed over by the link, so the list
only needs making again when many functions changed.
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
# What each compiler is run for: (compiler, switches).
RUNS = (("zdcompiler", ["/CHECK"]), ("zdcompiler", ["/OUTPUT", "program.exe"]),
        ("zdcompilerc", ["/OUTPUT", "program.exe"]))
# A symbol name the link script can hold as it stands (not an address that
# valgrind found no name for).
PLAIN_NAME = re.compile(r"(?!0x)[A-Za-z_.$][A-Za-z0-9_.$]*")
# Constructors and destructors of one class share the code (and section) of
# the base-object variant.
SHARED_VARIANTS = (("C1E", "C2E"), ("D1Ev", "D2Ev"))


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--output", default=os.path.join(ROOT, "bench", "hot_functions.txt"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zandrel_hot_")
    try:
        home = compile_speed.make_stubbed_installation(os.path.join(args.build, "zandrel"), os.path.join(work, "installation"))
        programs = {"empty": ""}
        for shape, make in compile_speed.SHAPES.items():
            programs[shape] = make(STATEMENTS)[0]
        # Per function: the share of its compiler's runs that ran it, and
        # where it was first met.
        runs_of = {}
        counts, first_met = {}, {}
        for name, text in programs.items():
            folder = os.path.join(work, name)
            os.makedirs(folder)
            with open(os.path.join(folder, "program.zd"), "w") as f:
                f.write(text)
            for number, (compiler, switches) in enumerate(RUNS):
                # One file per process: a started tool's fork writes its own.
                prefix = "run%d." % number
                subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                                "--callgrind-out-file=" + os.path.join(folder, prefix + "%p"),
                                os.path.join(home, "Compilers", compiler), "program.zd", "/CONSOLE", "/QUIET"] + switches,
                               cwd=folder, env=compile_speed.compiler_env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
                runs_of[compiler] = runs_of.get(compiler, 0) + 1
                functions = []
                for out in sorted(os.listdir(folder)):
                    if out.startswith(prefix):
                        functions += [f for f in functions_run(os.path.join(folder, out), compiler) if f not in functions]
                for function in functions:
                    key = (compiler, function)
                    counts[key] = counts.get(key, 0) + 1
                    first_met.setdefault(function, len(first_met))
        share = {}
        for (compiler, function), count in counts.items():
            share[function] = max(share.get(function, 0.0), count / runs_of[compiler])
        listed = []
        for function in sorted(share, key=lambda f: (-share[f], first_met[f])):
            if not PLAIN_NAME.fullmatch(function):
                continue
            listed.append(function)
            for variant, shared in SHARED_VARIANTS:
                if variant in function and function.replace(variant, shared) not in listed:
                    listed.append(function.replace(variant, shared))
        with open(args.output, "w") as f:
            f.write("\n".join(listed) + "\n")
        print("%d functions written to %s" % (len(listed), args.output))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
