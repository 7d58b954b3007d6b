#!/usr/bin/env bash
# The Debian packages as a user meets them: made from BUILD (lintian
# included), installed with dpkg into a throw-away root, used there, purged.
#   install_test.sh SOURCE BUILD WORK
# The root is this machine's own system seen through an overlay whose
# writes go to memory, in a mount namespace of its own: dpkg resolves the
# packages' dependencies against what is installed here, runs the
# maintainer scripts and triggers (GdkPixbuf's, ldconfig's, man-db's)
# chrooted into it, and nothing it writes reaches the machine. Exits 77
# (skipped) where it cannot mount: it needs root.
set -euo pipefail
source=$(cd "$1" && pwd) build=$(cd "$2" && pwd) work=$3
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "not root, or no mount namespaces here: the packages' install test needs both"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
"$source/packaging/make_packages.sh" "$build" "$work/debs"
exec unshare --mount --propagation private "$source/packaging/tests/in_root.sh" "$source" "$work"
