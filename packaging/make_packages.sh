#!/usr/bin/env bash
# Makes the Debian packages of a configured, built tree and runs lintian
# over them.
#   make_packages.sh BUILD OUTDIR
# BUILD's packaged targets must be built (./run package builds them):
# CPack's preinstall step builds nothing here. Prints the packages made and
# lintian's output; exits non-zero on a lintian error or on a warning not
# kept on purpose (lintian-warnings-kept, each named in the README).
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb
(cd "$build" && cpack -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
rm -rf "$out/_CPack_Packages"

# What CPack writes for a library is replaced by what Debian's tools
# write: no maintainer scripts calling ldconfig (CPack adds them for any
# shared object under /usr/lib, the tool's plug-in module too), and the C
# library's shlibs file and ldconfig trigger.
version=$(dpkg-deb -f "$out"/libtamb-c0_*.deb Version)
for deb in "$out"/*.deb; do
    tree="$out/tree"
    rm -rf "$tree"
    dpkg-deb -R "$deb" "$tree"
    for script in postinst postrm; do
        if [ -f "$tree/DEBIAN/$script" ] && grep -q ldconfig "$tree/DEBIAN/$script"; then rm "$tree/DEBIAN/$script"; fi
    done
    if [ "$(dpkg-deb -f "$deb" Package)" = libtamb-c0 ]; then
        echo "libtamb-c 0 libtamb-c0 (>= $version)" >"$tree/DEBIAN/shlibs"
        echo "activate-noawait ldconfig" >"$tree/DEBIAN/triggers"
        chmod 644 "$tree/DEBIAN/shlibs" "$tree/DEBIAN/triggers"
    fi
    dpkg-deb --root-owner-group -Zxz -b "$tree" "$deb" >/dev/null
    rm -rf "$tree"
done

ls "$out"/*.deb
# No errors, and no warnings but those the README names with their reason.
echo "lintian:"
lintian "$out"/*.deb >"$out/lintian.txt" 2>&1 || { cat "$out/lintian.txt"; exit 1; }
grep -v 'running with root privileges' "$out/lintian.txt" | sed 's/^/  /' || echo "  (nothing)"
known=$(dirname "$0")/lintian-warnings-kept
unknown=$(grep -E '^[EW]: ' "$out/lintian.txt" | awk '{ print $1, $3 }' | grep -vxF -f <(sed -n 's/^\([a-z0-9-]*\).*/W: \1/p' "$known") || true)
if [ -n "$unknown" ]; then
    echo "lintian: errors or warnings not named in the README ($known):" >&2
    echo "$unknown" >&2
    exit 1
fi
