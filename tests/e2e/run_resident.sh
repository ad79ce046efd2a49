#!/bin/sh
# Makes a resident from DATA/types.zd with the compiler itself into a copy
# of the installation, then compiles DATA/main.zd, which uses the
# resident's structures, and runs it: exit code 188, plain, with the
# debugger and thread-safe.
#   run_resident.sh HOME COMPILER_NAME DATA_DIR
set -u
. "$(dirname "$0")/wine_env.sh"
. "$(dirname "$0")/library_home.sh"
home="$1"; compiler_name="$2"; data="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
make_library_home "$home" "$compiler_name" "$work"
# A Residents folder of the test's own, holding the installation's too.
rm "$work/home/Residents"
mkdir "$work/home/Residents"
for entry in "$home"/Residents/*; do [ -e "$entry" ] && ln -s "$entry" "$work/home/Residents/"; done
cp "$data/types.zd" "$data/main.zd" "$work/"
if ! (cd "$work" && timeout 60 "$work/home/Compilers/$compiler_name" types.zd /RESIDENT "$work/home/Residents/TestTypes.res" > resident.log 2>&1); then
    echo "resident not made:"; cat "$work/resident.log"; exit 1
fi
failed=0
check() {
    rm -f "$work/program.exe"
    if ! (cd "$work" && timeout 60 "$work/home/Compilers/$compiler_name" main.zd /CONSOLE "$@" /OUTPUT program.exe > compiler.log 2>&1); then
        echo "compiler failed with $*:"; cat "$work/compiler.log"; failed=1; return
    fi
    (cd "$work" && timeout 60 "$WINE" program.exe < /dev/null > /dev/null 2>&1)
    code=$?
    if [ "$code" -ne 188 ]; then echo "exit code $code with $*, expected 188"; failed=1; else echo "ok: $* -> $code"; fi
}
check
check /DEBUGGER
check /THREAD
exit $failed
