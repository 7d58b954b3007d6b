#!/usr/bin/env bash
# The manual page names every command `tamb --help` lists and every long
# option each command's --help lists, so that it follows the tool.
#   manpage_covers_help.sh TAMB MANPAGE
set -euo pipefail
tamb=$1
page=$(sed 's/\\-/-/g' "$2")
missing=0
commands=$("$tamb" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
[ -n "$commands" ] || { echo "tamb --help lists no commands"; exit 1; }
for command in $commands; do
    grep -q "^\.BI\? \"\?$command " <<<"$page" || { echo "no section for the command $command"; missing=1; }
    for option in $("$tamb" "$command" --help | grep -oE '(^|[ ,])--[a-z][a-z0-9-]*' | tr -d ' ,' | sort -u); do
        grep -qF -- "$option" <<<"$page" || { echo "$command: the page lacks $option"; missing=1; }
    done
done
[ $missing -eq 0 ] && echo "the page covers the commands: $(echo $commands)"
exit $missing
