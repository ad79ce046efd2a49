#!/bin/sh
# Builds with one compiler from folders whose names hold '%' (read as text,
# never as a format or a placeholder): a program with an include file and an
# included binary in such folders, written into another, run and checked;
# then a DLL written into such a folder and a host that imports it through
# its import library there.
#   run_percent_folders.sh COMPILER DATA_DIR DLL_DATA_DIR
set -u
. "$(dirname "$0")/wine_env.sh"
compiler="$1"; data="$2"; dll_data="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The compiler's and the tools' scratch folders go here, to be seen gone
# at the end.
mkdir "$work/tmp"
source="$work/src%eb%s%n"
mkdir -p "$source/inc%n" "$source/bin%s%PATH%" "$work/out%s%n" "$work/dll%d%n" "$work/host%x"
cp "$data/main.zd" "$source/"
cp "$data/part.zdi" "$source/inc%n/"
cp "$data/blob.bin" "$source/bin%s%PATH%/"
cd "$source"
program="$work/out%s%n/p%d.exe"
if ! TMPDIR="$work/tmp" timeout 60 "$compiler" main.zd /CONSOLE /OUTPUT "$program" > "$work/compiler.log" 2>&1; then
    echo "compiler failed on the program:"; cat "$work/compiler.log"; exit 1
fi
timeout 60 "$WINE" "$program" < /dev/null > "$work/output.txt" 2>/dev/null
code=$?
printf 'from %%: ABC\r\n' > "$work/expected.txt"
cmp -s "$work/output.txt" "$work/expected.txt" || { echo "output differs:"; od -c "$work/output.txt" | head; exit 1; }
[ "$code" -eq 8 ] || { echo "exit code $code, expected 8"; exit 1; }

cp "$dll_data/library.zd" "$work/dll%d%n/"
cd "$work/dll%d%n"
if ! TMPDIR="$work/tmp" timeout 60 "$compiler" library.zd /DLL /OUTPUT "$work/dll%d%n/ZandDll.dll" > "$work/compiler.log" 2>&1; then
    echo "compiler failed on the DLL:"; cat "$work/compiler.log"; exit 1
fi
[ -f ZandDll.dll ] && [ -f ZandDll.lib ] || { echo "no DLL or import library:"; ls -la; cat "$work/compiler.log"; exit 1; }
sed "s|@DLL_LIBRARY@|$work/dll%d%n/ZandDll.lib|" "$dll_data/host.zd" > "$work/host%x/main.zd"
cd "$work/host%x"
if ! TMPDIR="$work/tmp" timeout 60 "$compiler" main.zd /CONSOLE /OUTPUT "host%s.exe" > "$work/compiler.log" 2>&1; then
    echo "compiler failed on the host:"; cat "$work/compiler.log"; exit 1
fi
cp "$work/dll%d%n/ZandDll.dll" .
timeout 60 "$WINE" "host%s.exe" < /dev/null > "$work/output.txt" 2>/dev/null
code=$?
printf 'attach\r\nhost\r\ndetach\r\n' > "$work/expected.txt"
cmp -s "$work/output.txt" "$work/expected.txt" || { echo "host output differs:"; od -c "$work/output.txt" | head; exit 1; }
[ "$code" -eq 136 ] || { echo "host exit code $code, expected 136"; exit 1; }
if ls "$work/tmp" | grep -q '^ZandrelOutput'; then echo "scratch left behind:"; ls -la "$work/tmp"; exit 1; fi
echo "ok: built and run from folders holding '%'"
