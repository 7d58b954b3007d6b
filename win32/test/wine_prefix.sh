# Sourced by the tests that run under Wine. wine_prefix WORK gives the test
# a prefix of its own under WORK, quiet and without the Mono and Gecko
# installers (which would ask to download), and removes it when the test
# ends, pass or fail, its server stopped first: a prefix is about 600 MB,
# and a test run keeps nothing of it.
wine_prefix() {
    export WINEPREFIX="$1/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
}
