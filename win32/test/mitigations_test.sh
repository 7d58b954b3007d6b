#!/usr/bin/env bash
# Runs the mitigations program under Wine: the entry point gives every
# process a cookie of its own, a buffer filled to its end passes the check,
# an overrun ends the process at once with STATUS_STACK_BUFFER_OVERRUN
# (nothing after it runs, no destructor, no handler), and frames over a page
# go through the stack probe with their arguments intact.
set -euo pipefail
source "$(dirname "$0")/wine_prefix.sh"
exe=$1 work=$2
fail() { echo "$*"; exit 1; }

command -v wine >/dev/null || fail "wine is not installed (./run test installs it)"
rm -rf "$work" && mkdir -p "$work"
wine_prefix "$work"
cp "$exe" "$work/mitigations.exe"
run() { (cd "$work" && wine ./mitigations.exe "$1") </dev/null | tr -d '\r'; }

first=$(run cookie)
second=$(run cookie)
for cookie in "$first" "$second"; do
    [[ $cookie =~ ^[0-9a-f]{8}$ ]] || fail "cookie: '$cookie'"
    [ "$cookie" != bb40e64e ] || fail "the cookie kept its default value"
    [ "${cookie:0:4}" != 0000 ] || fail "cookie $cookie has a zero top half"
done
[ "$first" != "$second" ] || fail "two processes drew the same cookie $first"
echo "cookies $first, $second"

out=$(run intact)
[ "$out" = "intact 240" ] || fail "intact: '$out'"

out=$(run smash) && status=0 || status=$?
# Wine's exit status is the low byte of the process's exit code, 0xC0000409.
[ "$out" = smashing ] || fail "after the overrun the process wrote: '$out'"
[ "$status" -eq 9 ] || fail "the overrun ended the process with status $status, not 9"
echo "the overrun ended the process with 0xC0000409"

out=$(run probe)
want="probe 4000: 53
probe 4096: 53
probe 4097: 53
probe 12345: 53
probe 65536: 53
probe 524288: 53"
[ "$out" = "$want" ] || fail "probe: '$out'"
echo "frames of up to 512 KiB through the stack probe"
