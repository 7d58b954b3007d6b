#!/usr/bin/env bash
# tamb.dll is a 32-bit x86 DLL exporting exactly the four functions and
# importing from msvcrt.dll, kernel32.dll and gdi32.dll only.
set -euo pipefail
readobj=$1
dll=$2
headers=$("$readobj" --file-headers "$dll")
grep -q 'IMAGE_FILE_MACHINE_I386' <<<"$headers" || { echo "not an i386 image"; exit 1; }
exports=$("$readobj" --coff-exports "$dll" | awk '/Name:/ && NF > 1 {print $2}' | sort | tr '\n' ' ')
want="CheckImageFormat GetFileInfo GetFilterInfo LoadImageData "
[ "$exports" = "$want" ] || { echo "exports: have '$exports', want '$want'"; exit 1; }
imports=$("$readobj" --coff-imports "$dll" | awk '/^  Name:/ {print $2}' | sort | tr '\n' ' ')
want="gdi32.dll kernel32.dll msvcrt.dll "
[ "$imports" = "$want" ] || { echo "imported DLLs: have '$imports', want '$want'"; exit 1; }
echo "tamb.dll: i386, exports $exports, imports $imports ($(stat -c %s "$dll") bytes)"
