#!/bin/sh
# GdkPixbuf's installed test suite, with a loaders cache of our choosing:
# every case of the named programs that reads an icon, cursor or animated
# cursor, each run alone.
#   installed_suite.sh DIR CACHE preload=[PRELOAD] expect=[CASES] PROGRAM...
# DIR is the suite's folder (its programs read their images beside them),
# CACHE the GDK_PIXBUF_MODULE_FILE, PRELOAD the sanitizer runtimes a
# sanitized module needs first in these uninstrumented programs. CASES
# (separated by commas) are the cases whose failure is expected, each for a
# reason the README gives; an expected case that passes fails the run, so
# the list cannot go stale. Prints a line per case and the counts.
set -u
dir=$1
cache=$2
preload=${3#preload=}
expect=${4#expect=}
shift 4
passed=0 failed=0 expected=0 unexpected=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in "$@"; do
    [ -x "$dir/$program" ] || { echo "installed_suite.sh: no $dir/$program (gdk-pixbuf-tests)" >&2; exit 1; }
    cases=$(cd "$dir" && GDK_PIXBUF_MODULE_FILE="$cache" "./$program" -l 2>/dev/null | grep -E '^/' |
            grep -E '(\.ico|\.cur|\.ani|/ani)$')
    n=0
    for c in $cases; do
        n=$((n + 1))
        if (cd "$dir" && GDK_PIXBUF_MODULE_FILE="$cache" LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 \
                "./$program" -p "$c" >"$log" 2>&1); then
            ok=yes
        else
            ok=no
        fi
        case ",$expect," in *",$c,"*) listed=yes ;; *) listed=no ;; esac
        if [ $ok = yes ] && [ $listed = no ]; then
            passed=$((passed + 1)); echo "pass     $program $c"
        elif [ $ok = yes ]; then
            unexpected=$((unexpected + 1)); echo "PASSED (listed as expected to fail) $program $c"
        elif [ $listed = yes ]; then
            expected=$((expected + 1)); echo "expected $program $c: $(grep -m1 -E 'ERROR|assert' "$log")"
        else
            failed=$((failed + 1)); echo "FAIL     $program $c"; sed 's/^/    /' "$log" | tail -n 5
        fi
    done
    [ "$n" -eq 0 ] && echo "none     $program: no case reads an icon, cursor or animated cursor"
done
echo "cases: $((passed + failed + expected + unexpected)), passed $passed, failed $failed, expected failures $expected"
[ $failed -eq 0 ] && [ $unexpected -eq 0 ]
