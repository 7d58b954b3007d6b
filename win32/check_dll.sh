#!/usr/bin/env bash
# tamb.dll is a 32-bit x86 DLL exporting exactly the four functions,
# importing from msvcrt.dll, kernel32.dll and gdi32.dll only, and carrying
# the mitigations a binary analyser looks for: address space randomisation,
# no execution of data, the control-flow guard, and a load configuration that
# names the stack cookie and the table of safe exception handlers.
set -euo pipefail
readobj=$1
objdump=$2
dll=$3
fail() { echo "$*"; exit 1; }

headers=$("$readobj" --file-headers "$dll")
grep -q 'IMAGE_FILE_MACHINE_I386' <<<"$headers" || fail "not an i386 image"
for flag in DYNAMIC_BASE NX_COMPAT GUARD_CF; do
    grep -q "IMAGE_DLL_CHARACTERISTICS_$flag " <<<"$headers" || fail "DllCharacteristics lack $flag"
done
# NO_SEH would tell the system that no handler of this image is ever valid.
if grep -q 'IMAGE_DLL_CHARACTERISTICS_NO_SEH' <<<"$headers"; then fail "marked NO_SEH"; fi
base=$(awk '$1 == "ImageBase:" {print $2}' <<<"$headers")

export_list=$("$readobj" --coff-exports "$dll")
exports=$(awk '/Name:/ && NF > 1 {print $2}' <<<"$export_list" | sort | tr '\n' ' ')
want="CheckImageFormat GetFileInfo GetFilterInfo LoadImageData "
[ "$exports" = "$want" ] || fail "exports: have '$exports', want '$want'"
imports=$("$readobj" --coff-imports "$dll" | awk '/^  Name:/ {print $2}' | sort | tr '\n' ' ')
want="gdi32.dll kernel32.dll msvcrt.dll "
[ "$imports" = "$want" ] || fail "imported DLLs: have '$imports', want '$want'"

# One line per section: name, first and last-plus-one address, file offset,
# characteristics.
sections=$("$readobj" --sections "$dll" | awk '
    $1 == "Name:" {name = $2}
    $1 == "VirtualSize:" {size = $2}
    $1 == "VirtualAddress:" {va = $2}
    $1 == "PointerToRawData:" {raw = $2}
    $1 == "Characteristics" {gsub(/[()]/, "", $3); print name, va, size, raw, $3}' |
    while read -r name va size raw flags; do
        echo "$name $((base + va)) $((base + va + size)) $((raw)) $((flags))"
    done)
# The section holding virtual address $1, or nothing.
section_of() {
    local name start end raw flags
    while read -r name start end raw flags; do
        if [ "$start" -le $(($1)) ] && [ $(($1)) -lt "$end" ]; then
            echo "$name $start $end $raw $flags"
            return
        fi
    done <<<"$sections"
}
readonly SCN_EXECUTE=$((0x20000000)) SCN_WRITE=$((0x80000000))

config=$("$readobj" --coff-load-config "$dll")
field() { awk -v key="$1:" '$1 == key {print $2; exit}' <<<"$config"; }
size=$(field Size)
[ -n "$size" ] || fail "no load configuration"
# Through GuardFlags, the last member the loader reads for these mitigations.
[ "$((size))" -ge 92 ] || fail "load configuration of $size bytes is too small"

# The stack cookie: in writable data, where the loader and the entry point
# can replace it, holding the default value by which the loader recognises
# a cookie still to be chosen, and read by the prologue of protected code.
cookie=$(field SecurityCookie)
[ "$((cookie))" -ne 0 ] || fail "no stack cookie in the load configuration"
at=$(section_of "$cookie")
[ -n "$at" ] || fail "cookie $cookie outside every section"
read -r name start _ raw flags <<<"$at"
[ $((flags & SCN_WRITE)) -ne 0 ] && [ $((flags & SCN_EXECUTE)) -eq 0 ] || fail "cookie in section $name"
initial=$(od -An -tx4 -j $((cookie - start + raw)) -N4 "$dll" | tr -d ' ')
[ "$initial" = bb40e64e ] || fail "cookie starts as $initial, not the default"
code=$("$objdump" -d --no-show-raw-insn "$dll")
reads=$(grep -cE "movl[[:space:]]+$((cookie)), %e" <<<"$code" || true)
[ "$reads" -gt 0 ] || fail "no code reads the stack cookie"

# The safe exception handlers: every one in executable code. The library's
# C++ exception handling registers at least one.
handlers=$(field SEHandlerCount)
[ "$(($(field SEHandlerTable)))" -ne 0 ] && [ "$handlers" -gt 0 ] || fail "no table of safe exception handlers"
listed=$(awk '/^SEHTable \[/ {on = 1; next} on && /^\]/ {on = 0} on {print $1}' <<<"$config")
[ "$(wc -l <<<"$listed")" -eq "$handlers" ] || fail "the handler table lists $(wc -l <<<"$listed") of $handlers"
for handler in $listed; do
    at=$(section_of "$handler")
    [ -n "$at" ] || fail "handler $handler outside every section"
    read -r name _ _ _ flags <<<"$at"
    [ $((flags & SCN_EXECUTE)) -ne 0 ] || fail "handler $handler in section $name"
done

# The control-flow guard: instrumented code, its table of valid targets
# (which must hold the exports, which a guarded host calls through pointers)
# and the pointer through which the code calls the loader's check.
guard=$(field GuardFlags)
[ $((guard & 0x100)) -ne 0 ] && [ $((guard & 0x400)) -ne 0 ] || fail "guard flags $guard"
[ "$(($(field GuardCFCheckFunction)))" -ne 0 ] || fail "no guard check function pointer"
targets=$(awk '/^GuardFidTable \[/ {on = 1; next} on && /^\]/ {on = 0} on {print $1}' <<<"$config")
[ "$(wc -l <<<"$targets")" -eq "$(field GuardCFFunctionCount)" ] || fail "the guard table does not list its count"
for rva in $(awk '/Name:/ && NF > 1 {named = 1; next} named && /RVA:/ {print $2; named = 0}' <<<"$export_list"); do
    grep -qix "$(printf '0x%X' $((base + rva)))" <<<"$targets" || fail "export at $rva is not a guard target"
done

echo "tamb.dll: i386, exports $exports, imports $imports ($(stat -c %s "$dll") bytes)"
echo "load configuration of $((size)) bytes: cookie at $cookie read in $reads places," \
     "$handlers safe exception handlers, $(wc -l <<<"$targets") guard targets, guard flags $guard"
