#!/usr/bin/env bash
# install_test.sh's second half, in its own mount namespace: every mount
# made here goes when it ends.
#   in_root.sh SOURCE WORK   (WORK/debs holds the packages)
set -euo pipefail
source=$1 work=$2
root=$work/root layers=$work/layers
mkdir -p "$root" "$layers"
mount -t tmpfs tamb-layers "$layers"
mkdir "$layers/upper" "$layers/work"
mount -t overlay tamb-root -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$root"
mount --bind /dev "$root/dev"
mount -t proc proc "$root/proc"

failures=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A command inside the root, with a clean environment (no module file or
# plugin path of the build leaks in).
in_root() { chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

debs=("$work"/debs/*.deb)
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
t=/tmp/tamb-packages   # inside the root
mkdir -p "$root$t"
cp "$source/samples/badge.ico" "$source/samples/pulse.ani" "$root$t/"

echo "dpkg -i ${names[*]}"
dpkg --root="$root" -i "${debs[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

# The tool, its manual page, its completion and its thumbnailer entry.
[ "$(in_root sh -c 'command -v tamb')" = /usr/bin/tamb ] && in_root tamb --version | grep -q '0\.1' &&
    ok "tamb --version on the PATH: $(in_root tamb --version)" || fail "tamb --version on the PATH"
page=$(in_root env MANWIDTH=80 man -P cat -l /usr/share/man/man1/tamb.1.gz 2>&1) || true
for want in NAME SYNOPSIS "EXIT STATUS" EXAMPLES "tamb thumbnail -s 128"; do
    grep -q -- "$want" <<<"$page" || fail "man -l of the page has no '$want'"
done
ok "man -l /usr/share/man/man1/tamb.1.gz: $(wc -l <<<"$page") lines"
words=$(in_root bash -c 'source /usr/share/bash-completion/completions/tamb; COMP_WORDS=(tamb ex); COMP_CWORD=1; _tamb; echo "${COMPREPLY[*]}"')
[ "$words" = extract ] && ok "bash completes 'tamb ex' to extract" || fail "bash completes 'tamb ex' to '$words'"
# A PNG-compressed icon, which GdkPixbuf's own loader refuses.
in_root tamb create --png -o $t/png.ico $t/badge.ico >/dev/null
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/tamb.thumbnailer")
in_root sh -c "$(sed "s|%s|48|; s|%i|$t/png.ico|; s|%o|$t/entry.png|" <<<"$exec_line")" &&
    [ "$(head -c 8 "$root$t/entry.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
    ok "the thumbnailer entry's command ($exec_line) makes a PNG" || fail "the thumbnailer entry's command"

# The GdkPixbuf loaders: the trigger named them in the cache, and the
# desktop's thumbnailer draws the PNG-compressed icon through them.
if grep -q libpixbufloader-tamb-ico.so "$root$cache" && grep -q libpixbufloader-tamb-ani.so "$root$cache"; then
    ok "$cache names both loaders after install"
else
    fail "$cache lacks our loaders after install"
fi
if in_root gdk-pixbuf-thumbnailer -s 64 $t/png.ico $t/thumb.png 2>"$work/thumb.err" &&
    [ "$(in_root python3 -c "import struct; d = open('$t/thumb.png', 'rb').read(24); print(d[:4] == b'\x89PNG', *struct.unpack('>II', d[16:24]))")" = "True 64 64" ]; then
    ok "gdk-pixbuf-thumbnailer -s 64 of a PNG-compressed icon: a 64x64 PNG"
else
    fail "gdk-pixbuf-thumbnailer of a PNG-compressed icon: $(cat "$work/thumb.err")"
fi

# The -dev package: the README's C example through pkg-config, linked
# and run with nothing but the system's paths.
awk '/^```c$/ { on = 1; next } on && /^```$/ { exit } on { print }' "$source/README.md" >"$root$t/example.c"
if in_root sh -c "cd $t && cc example.c \$(pkg-config --cflags --libs tamb) -o example && ./example pulse.ani" >"$work/example.out" 2>&1 &&
    grep -qE '^pulse.ani: 0 images, [1-9][0-9]* frames, [1-9][0-9]* steps' "$work/example.out"; then
    ok "the C example built with pkg-config: $(head -1 "$work/example.out")"
else
    fail "the C example through pkg-config: $(cat "$work/example.out")"
fi
# The Python package: the library found by its soname, Pillow's plugin.
frames=$(in_root python3 -c "import tamb; from PIL import Image; tamb.register_pillow(); print(Image.open('$t/pulse.ani').n_frames)" 2>&1) &&
    [[ $frames =~ ^[1-9][0-9]*$ ]] && ok "python3: Image.open of pulse.ani through tamb: $frames frames" ||
    fail "python3 -c 'import tamb': $frames"
# The Qt plugins are where each Qt looks (Qt reads its plugin folders on
# every start: no cache to refresh).
for v in 5 6; do
    query=qmake
    [ $v = 6 ] && query=qtpaths6
    dir=$(in_root $query -query QT_INSTALL_PLUGINS 2>/dev/null || in_root $query --query QT_INSTALL_PLUGINS)
    [ -f "$root$dir/imageformats/ico_tamb.so" ] && ok "Qt $v plugin in $dir/imageformats" || fail "no Qt $v plugin in $dir/imageformats"
done

# Every library a binary of ours needs comes from a package it depends on.
before=$failures
for name in "${names[@]}"; do
    # One name a line, each alternative too (libqt5gui5 | libqt5gui5-gles).
    depends=$(dpkg-query --root="$root" -W -f='${Depends}' "$name" | sed -E 's/ \([^)]*\)//g; s/ *[,|] */\n/g')
    while read -r file; do
        [ -f "$root$file" ] && file -b "$root$file" | grep -q '^ELF' || continue
        for soname in $(objdump -p "$root$file" | awk '$1 == "NEEDED" { print $2 }'); do
            # "libpng16.so.16 => /lib/.../libpng16.so.16 (0x...)", or for
            # the dynamic loader "/lib64/ld-linux-x86-64.so.2 (0x...)".
            path=$(in_root ldd "$file" | awk -v s="$soname" '$1 == s { print $3 } $1 ~ ("/" s "$") { print $1 }')
            [ -n "$path" ] || { fail "$name: $file needs $soname, which the root lacks"; continue; }
            path=$(in_root readlink -f "$path")
            owner=$(dpkg --root="$root" -S "$path" 2>/dev/null || dpkg --root="$root" -S "${path#/usr}" 2>/dev/null ||
                    dpkg --root="$root" -S "/usr$path" 2>/dev/null || true)
            owner=${owner%%:*}
            [ "$owner" = "$name" ] || grep -qx "$owner" <<<"$depends" ||
                fail "$name: $file needs $soname ($path, of '$owner'), which its Depends lacks"
        done
    done < <(dpkg --root="$root" -L "$name")
done
[ $failures -eq $before ] && ok "each package's Depends names the packages of the libraries its binaries need"

echo "dpkg --purge ${names[*]}"
dpkg --root="$root" --purge "${names[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
if grep -q tamb "$root$cache"; then fail "$cache still names our loaders after removal"; else ok "$cache names no loader of ours after removal"; fi
in_root gdk-pixbuf-thumbnailer -s 64 $t/png.ico $t/stock.png 2>/dev/null &&
    fail "after removal the thumbnailer still draws the PNG-compressed icon" ||
    ok "after removal the thumbnailer no longer draws the PNG-compressed icon (the stock loader refuses it)"
# Nothing of ours is left: no file, and no folder this machine lacks.
left=0
for deb in "${debs[@]}"; do
    while read -r path; do
        path=${path#.}
        [ -n "$path" ] && [ "$path" != / ] || continue
        if [ -e "$root$path" ] || [ -L "$root$path" ]; then
            [ -d "$root$path" ] && [ ! -L "$root$path" ] && [ -d "$path" ] && continue
            fail "left after purge: $path"
            left=$((left + 1))
        fi
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|/$||')
done
[ $left -eq 0 ] && ok "purge leaves none of the packages' files and folders"

echo "$failures checks failed"
[ $failures -eq 0 ]
