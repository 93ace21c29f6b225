#!/usr/bin/env bash
# The Debian package: cpack makes it from the build tree into a private directory, its
# fields and dependencies are sane, it unpacks and installs into a scratch root and removes
# cleanly, the desktop entry, software-centre listing, manual page and icons are valid, and
# the installed program opens its window and writes the match log. The program is in
# /usr/games, and the desktop entry starts it there.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
build=${VARNOK_BUILD:-$(dirname "$prog")/../..}
build=$(realpath "$build")
src=${VARNOK_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

# cpack writes only below -B (its staging area included), never into the build tree's outputs.
out="$E2E_TMP/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$E2E_TMP/cpack.log")"
mapfile -t debs < <(find "$out" -maxdepth 1 -name '*.deb')
[ ${#debs[@]} -eq 1 ] || fail "expected one package, got: ${debs[*]:-none}"
deb=${debs[0]}

# Control fields.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in CPackConfig.cmake"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnok ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(basename "$deb")" = "varnok_${version}_$(field Architecture).deb" ] || fail "file name $(basename "$deb")"

# Every shared library the program needs comes from a package that Depends names.
depends=$(field Depends)
dep_names=" $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | tr '\n' ' ') "
for p in libc6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0; do
    [[ "$dep_names" == *" $p "* ]] || fail "Depends lacks $p: $depends"
done
for lib in $(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # "pkg:arch, pkg2:arch: /path" per line; a diversion line names no package here.
    owners=$(dpkg -S "*/$lib" 2>/dev/null | sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u || true)
    [ -n "$owners" ] || fail "no installed package holds $lib"
    found=0
    for o in $owners; do [[ "$dep_names" == *" $o "* ]] && found=1; done
    [ "$found" = 1 ] || fail "$lib comes from $owners, which Depends does not name: $depends"
done

# Contents: everything under /usr, owned by root, nothing writable by others.
listing=$(dpkg-deb -c "$deb")
bad=$(echo "$listing" | awk '$6 !~ /^\.\/usr\// && $6 != "./" || $2 != "root/root" || substr($1, 9, 1) == "w"')
[ -z "$bad" ] || fail "unexpected entries: $bad"

root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root"
for f in usr/games/varnok usr/share/applications/varnok.desktop usr/share/man/man6/varnok.6.gz \
    usr/share/doc/varnok/README.md; do
    [ -f "$root/$f" ] || fail "$f missing"
done
[ -x "$root/usr/games/varnok" ] || fail "usr/games/varnok not executable"
kind=$(file "$root/usr/games/varnok")
[[ "$kind" == *', stripped'* ]] || fail "program not stripped: $kind"

# A game, installed where Debian's policy puts games; nothing in usr/bin.
[ ! -e "$root/usr/bin" ] || fail "usr/bin in the package: $(ls -R "$root/usr/bin")"

# Desktop entry.
entry="$root/usr/share/applications/varnok.desktop"
desktop-file-validate "$entry" || fail "desktop entry invalid"
for kv in Type=Application Name=Varnok Exec=/usr/games/varnok Icon=varnok Terminal=false \
    'Categories=Game;ArcadeGame;'; do
    grep -qxF "$kv" "$entry" || fail "desktop entry lacks $kv"
done
# Every Exec, the actions' too, starts the installed program.
bad=$(grep '^Exec=' "$entry" | grep -v '^Exec=/usr/games/varnok\( \|$\)' || true)
[ -z "$bad" ] || fail "desktop entry starts something else: $bad"
grep -q '^Comment=.' "$entry" || fail "desktop entry has no Comment"

# Software-centre listing: valid without a single warning, naming the desktop entry it
# launches, the project's version and a content rating.
mapfile -t metas < <(find "$root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
[ ${#metas[@]} -eq 1 ] || fail "expected one metainfo file, got: ${metas[*]:-none}"
meta=${metas[0]}
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$meta")
[ "$(basename "$meta")" = "$id.metainfo.xml" ] || fail "metainfo file $(basename "$meta") for id $id"
report=$(appstreamcli validate --no-net --pedantic "$meta" 2>&1) || fail "appstreamcli: $report"
! grep -Eq '^(E|W):' <<<"$report" || fail "appstreamcli: $report"
launch=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$meta")
[ -f "$root/usr/share/applications/$launch" ] || fail "launchable $launch is not in the package"
grep -qF "<release version=\"$version\"" "$meta" || fail "no release $version in the listing"
grep -q '<content_rating type="oars-1\.1">' "$meta" || fail "no content rating"
! grep -qi 'screenshot' "$meta" || fail "a screenshot with no address to show it"

# Manual page: no warnings from man or groff, the project's version, a NAME line for whatis.
page="$root/usr/share/man/man6/varnok.6.gz"
gzip -t "$page" || fail "manual page is not gzip data"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
[ -z "$warnings" ] || fail "man warnings: $warnings"
warnings=$(zcat "$page" | groff -man -t -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warnings: $warnings"
text=$(zcat "$page")
grep -q "^\.TH VARNOK 6 .*\"Varnok $version\"" <<<"$text" ||
    fail "manual page header does not name version $version"
whatis=$(lexgrog "$page")
[[ "$whatis" == *'"varnok - '* ]] || fail "no NAME line: $whatis"
for s in 'Dedicated server is not supported!' 'Net play with CPU is not supported!' \
    VARNOK_LOBBY VARNOK_SEED SDL_AUDIODRIVER 47740/udp 47741/udp wars.txt wars.old \
    'VARNOK WARS LOG' 'EXIT STATUS'; do
    grep -qF -- "$s" <<<"$text" || fail "manual page does not mention $s"
done

# Icons: every hicolor size, square, transparent around the tank, the same bytes as the
# committed ones, which the generator still draws.
fresh="$E2E_TMP/icons"
"$src/assets/make_icons.py" "$src/assets/tr1.bmp" "$fresh" || fail "make_icons.py failed"
for n in 16 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${n}x${n}/apps/varnok.png"
    [ -f "$icon" ] || fail "no ${n}x$n icon"
    [ "$(identify -format '%m %w %h' "$icon")" = "PNG $n $n" ] ||
        fail "${n}x$n icon is $(identify -format '%m %w %h' "$icon")"
    cmp -s "$icon" "$src/assets/icons/${n}x${n}/varnok.png" || fail "${n}x$n icon differs from assets/icons"
    cmp -s "$icon" "$fresh/${n}x${n}/varnok.png" || fail "${n}x$n icon is not what make_icons.py draws"
    # Corners transparent, the hull's red present and opaque.
    corners=$(convert "$icon" -format '%[fx:p{0,0}.a+p{w-1,0}.a+p{0,h-1}.a+p{w-1,h-1}.a]' info:)
    [ "$corners" = 0 ] || fail "${n}x$n icon corners not transparent (alpha sum $corners)"
    [ "$(convert "$icon" txt:- | grep -ci '#B40214FF')" -gt 0 ] || fail "${n}x$n icon shows no red hull"
done

# Install and remove through dpkg in a scratch root (never the system's own database).
admin="$E2E_TMP/dpkgroot"
mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates"
: >"$admin/var/lib/dpkg/status"
dpkg --root="$admin" --log="$E2E_TMP/dpkg.log" --force-not-root --force-depends -i "$deb" \
    >"$E2E_TMP/dpkg.out" 2>&1 || fail "dpkg -i: $(cat "$E2E_TMP/dpkg.out")"
installed=$(dpkg --root="$admin" -s varnok)
grep -qx 'Status: install ok installed' <<<"$installed" || fail "not installed: $installed"
[ -x "$admin/usr/games/varnok" ] || fail "dpkg did not install usr/games/varnok"
dpkg --root="$admin" --log="$E2E_TMP/dpkg.log" --force-not-root -r varnok \
    >"$E2E_TMP/dpkg.out" 2>&1 || fail "dpkg -r: $(cat "$E2E_TMP/dpkg.out")"
left=$(find "$admin" -mindepth 1 -not -path "$admin/var*")
[ -z "$left" ] || fail "left after removal: $left"

# cmake --install with another prefix: the program goes to its games/, and the desktop
# entry follows it there.
prefix="$E2E_TMP/prefix"
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$E2E_TMP/install.log")"
[ -x "$prefix/games/varnok" ] || fail "cmake --install put no games/varnok: $(find "$prefix" -type f)"
[ ! -e "$prefix/bin" ] || fail "cmake --install made bin/"
[ -f "$prefix/share/man/man6/varnok.6.gz" ] || fail "cmake --install put no manual page in man6"
grep -qxF "Exec=$prefix/games/varnok" "$prefix/share/applications/varnok.desktop" ||
    fail "installed desktop entry: $(grep '^Exec' "$prefix/share/applications/varnok.desktop")"
desktop-file-validate "$prefix/share/applications/varnok.desktop" || fail "installed desktop entry invalid"

# The unpacked program runs: its window appears, Esc logs the match and ends it.
start_xvfb
mkdir "$E2E_TMP/run"
cd "$E2E_TMP/run"
"$root/usr/games/varnok" wnd >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out.txt)"
sleep 0.5
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
status=0
wait $pid || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat out.txt)"
printf 'VARNOK WARS LOG\r\nPlayer 1 v/s Player 2 ||| scores: 0 / 0\r\n' >expected.txt
cmp -s wars.txt expected.txt || fail "log: $(od -c wars.txt | head)"
echo "package test passed: $(basename "$deb"), Depends: $depends"
