#!/usr/bin/env bash
# Builds the Debian packages (torva-cli without Qt, torva with the window) from a Release
# build tree, unpacks them into a fresh root and checks what a user gets: the files of each,
# the dependencies (derived, torva-cli without Qt, resolvable by apt), the hardening,
# lintian, AppStream data, the desktop entry, the manual pages, the versions, the
# completion, "Extract here", and a clean install and removal by dpkg into an empty root.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== building the packages"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/torva_"$version"_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "no torva_${version}_*.deb in $(ls "$work/out")"
clis=("$work"/out/torva-cli_"$version"_*.deb)
cli_deb=${clis[0]}
[[ -f $cli_deb ]] || fail "no torva-cli_${version}_*.deb in $(ls "$work/out")"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
has_dep() { [[ ", $1," =~ ", $2"[\ ,] ]]; }
for lib in libc6 libstdc++6 libqt6widgets6 libqt6core6 torva-cli; do
    has_dep "$depends" "$lib" || fail "torva's Depends lacks $lib: $depends"
done
[[ $depends == *"torva-cli (= $version)"* ]] || fail "torva does not depend on torva-cli $version: $depends"
# The libraries opened at run time, each from the package that ships the soname the build found.
for lib in libc6 zlib1g libssl3 libbz2-1.0 liblzma5 libzstd1; do
    has_dep "$cli_depends" "$lib" || fail "torva-cli's Depends lacks $lib: $cli_depends"
done
[[ $cli_depends != *qt* && $cli_depends != *Qt* ]] || fail "torva-cli depends on Qt: $cli_depends"
recommends=$(dpkg-deb -f "$cli_deb" Recommends || true)
if grep -q TORVA_ISAL_SONAME "$build/CMakeCache.txt" 2>/dev/null || [[ -n $recommends ]]; then
    [[ $recommends == libisal2* ]] || fail "torva-cli does not recommend libisal2: '$recommends'"
fi
# torva-cli alone, without any Qt package, and both together (apt resolves from the system's lists).
apt-get install --simulate "$cli_deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install torva-cli"; }
# What a fresh root would have to install for torva-cli: the whole closure of its
# dependencies, which must hold no Qt package.
cli_names=$(sed -E 's/ *\([^)]*\)//g; s/ *\|[^,]*//g; s/,/ /g' <<<"$cli_depends")
# shellcheck disable=SC2086
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    $cli_names >"$work/closure.log" 2>&1 || { cat "$work/closure.log"; fail "apt-cache depends"; }
if grep -Eiq '^(libqt|qt6)' "$work/closure.log"; then fail "torva-cli's dependencies pull in Qt: $(grep -Ei '^(libqt|qt6)' "$work/closure.log" | sort -u | head)"; fi
grep -q '^libc6' "$work/closure.log" || fail "the dependency closure of torva-cli looks empty"
apt-get install --simulate "$cli_deb" "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install both"; }

echo "== hardening"
for program in torva torva-cli; do
    root_x=$work/x-$program
    dpkg -x "$([[ $program == torva ]] && echo "$deb" || echo "$cli_deb")" "$root_x"
    elf=$root_x/usr/bin/$program
    # Read whole first: grep -q would end the pipe early, and pipefail count that.
    header=$(readelf -W -h -l -d "$elf")
    symbols=$(readelf -W --dyn-syms "$elf")
    [[ $header =~ Type:\ +DYN ]] || fail "$program is no PIE"
    [[ $header == *GNU_RELRO* ]] || fail "$program has no relro"
    [[ $header =~ BIND_NOW|FLAGS_1.*NOW ]] || fail "$program is not bound at start (bindnow)"
    [[ $symbols =~ __[a-z_]+_chk@ ]] || fail "$program uses no fortified functions"
    [[ $symbols == *__stack_chk_fail* ]] || fail "$program has no stack protector"
done

echo "== lintian"
for d in "$cli_deb" "$deb"; do
    lintian --fail-on error "$d" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors for $d"; }
    grep -v "running with root privileges" "$work/lintian.log" || true
done

echo "== the files"
root=$work/root
dpkg -x "$cli_deb" "$root"
cli_files=$(dpkg-deb -c "$cli_deb" | awk '{print $6}' | grep -v '/$')
for f in $cli_files; do
    [[ $f == ./usr/bin/torva-cli || $f == ./usr/share/man/man1/torva-cli.1.gz || $f == ./usr/share/bash-completion/completions/torva-cli ||
        $f == ./usr/share/doc/torva-cli/* ]] || fail "torva-cli holds $f"
done
dpkg -x "$deb" "$root"
files=(
    usr/bin/torva usr/bin/torva-cli
    usr/share/applications/torva.desktop
    usr/share/man/man1/torva.1.gz usr/share/man/man1/torva-cli.1.gz
    usr/share/bash-completion/completions/torva usr/share/bash-completion/completions/torva-cli
    usr/share/doc/torva/copyright usr/share/doc/torva/changelog.gz
    usr/share/doc/torva-cli/copyright usr/share/doc/torva-cli/changelog.gz
    usr/share/icons/hicolor/scalable/apps/torva.svg
    usr/share/metainfo/org.example.torva.metainfo.xml
)
for size in 16 22 24 32 48 64 128 256; do files+=("usr/share/icons/hicolor/${size}x${size}/apps/torva.png"); done
for f in "${files[@]}"; do [[ -f $root/$f ]] || fail "missing $f"; done
for size in 16 48 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/torva.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size}x$size icon is not a $size x $size PNG"
done

echo "== versions"
[[ $("$root/usr/bin/torva-cli" --version) == "torva-cli $version" ]] || fail "torva-cli --version: $("$root/usr/bin/torva-cli" --version)"
# --version needs no display.
gui_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/torva" --version)
[[ $gui_version == "torva $version" ]] || fail "torva --version: $gui_version"

echo "== AppStream metadata and the scalable icon"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.torva.metainfo.xml" || fail "appstreamcli validate"
python3 -c "import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); assert d.documentElement.tagName == 'svg'" \
    "$root/usr/share/icons/hicolor/scalable/apps/torva.svg" || fail "torva.svg is no SVG document"

echo "== desktop entry"
desktop=$root/usr/share/applications/torva.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=application/zip;' "$desktop" || fail "MimeType: $(grep MimeType "$desktop")"
grep -qx 'Exec=torva %F' "$desktop" || fail "the main Exec does not open several files"
grep -qx 'Exec=torva --extract-here %F' "$desktop" || fail "no Extract here action"
for entry in 'GenericName[de]=Archivverwaltung' 'Comment[fr]=Parcourir, tester et modifier des archives ZIP' 'Name[es]=Extraer aquí'; do
    grep -qxF "$entry" "$desktop" || fail "the desktop entry lacks $entry"
done

echo "== manual pages"
for page in torva torva-cli; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
    [[ ! -s $work/man.err ]] || { cat "$work/man.err"; fail "man -l $page.1 warns"; }
    [[ $text == *NAME*"$page - "*SYNOPSIS* ]] || fail "$page.1 renders without NAME and SYNOPSIS"
done

echo "== extract here"
cli=$root/usr/bin/torva-cli
mkdir -p "$work/files/sub" "$work/here"
echo one >"$work/files/one.txt"
echo two >"$work/files/sub/two.txt"
(cd "$work/files" && "$cli" add -r "$work/here/photos.zip" one.txt sub >/dev/null)
# Once as from the file manager, once without a display (errors then go to stderr only).
QT_QPA_PLATFORM=offscreen "$root/usr/bin/torva" --extract-here "$work/here/photos.zip" 2>/dev/null ||
    fail "torva --extract-here"
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
"${no_display[@]}" "$root/usr/bin/torva" --extract-here "$work/here/photos.zip" || fail "torva --extract-here without a display"
[[ $(cat "$work/here/photos/sub/two.txt") == two ]] || fail "extract here: photos/sub/two.txt"
[[ $(cat "$work/here/photos (2)/one.txt") == one ]] || fail "extract here did not pick \"photos (2)\" the second time"
echo "no archive" >"$work/here/notes.zip"
if "${no_display[@]}" "$root/usr/bin/torva" --extract-here "$work/here/notes.zip" 2>"$work/eh.err"; then
    fail "torva --extract-here succeeded on a file that is no archive"
fi
grep -q "Not a ZIP archive" "$work/eh.err" || fail "extract here of no archive said: $(cat "$work/eh.err")"
[[ ! -e $work/here/notes ]] || fail "extract here of no archive created a folder"

echo "== bash completion"
bash -n "$root/usr/share/bash-completion/completions/torva-cli" || fail "bash -n torva-cli"
bash -n "$root/usr/share/bash-completion/completions/torva" || fail "bash -n torva"
echo data >"$work/files/data"
"$cli" add "$work/here/names.zip" "$work/files/data" --as 'sub/$(touch PWNED)' >/dev/null
"$cli" add "$work/here/names.zip" "$work/files/data" --as 'sub/with space' >/dev/null
# complete PROGRAM LINE: the completions bash offers for LINE (cursor at its end), one a line.
complete_line() {
    (cd "$work/here" && PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/usr/share/bash-completion/completions/$2"
        COMP_LINE=$3 COMP_POINT=${#3}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        $(complete -p "$2" | sed -E "s/.*-F ([^ ]+).*/\1/") "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$root" "$@")
}
expect_completion() {
    local got
    got=$(complete_line "$1" "$2" | sort | paste -sd' ')
    [[ $got == "$3" ]] || fail "completing '$2': got '$got', expected '$3'"
}
expect_completion torva-cli "torva-cli ex" "extract"
expect_completion torva-cli "torva-cli " "add cat comment copy delete extract help info list new rename repair test"
expect_completion torva-cli "torva-cli add x.zip -l s" "superfast"
expect_completion torva-cli "torva-cli test x.zip --j" "--jobs"
expect_completion torva-cli "torva-cli add x.zip -m b" "bzip2"
expect_completion torva-cli "torva-cli cat photos.zip " "one.txt sub/ sub/two.txt"
expect_completion torva-cli "torva-cli extract names.zip -d out sub/" 'sub/\$\(touch\ PWNED\) sub/with\ space'
[[ ! -e $work/here/PWNED ]] || fail "completing a member name ran a command inside it"
expect_completion torva "torva --ex" "--extract-here"

echo "== install and remove with dpkg in an empty root"
# torva-cli alone first (its dependencies are checked, all but the C library and the
# libraries it opens, which an empty root lacks), then torva beside it.
db=$work/dpkgroot
mkdir -p "$db/var/lib/dpkg/info" "$db/var/lib/dpkg/updates" "$db/var/lib/dpkg/triggers"
touch "$db/var/lib/dpkg/status" "$db/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$db" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@"; }
dpkg_root -i "$cli_deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i torva-cli"; }
[[ $(dpkg_root -s torva-cli 2>/dev/null | grep '^Status:') == "Status: install ok installed" ]] || fail "torva-cli not installed"
[[ -x $db/usr/bin/torva-cli && ! -e $db/usr/bin/torva ]] || fail "torva-cli's package holds more or less than torva-cli"
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i torva"; }
[[ $(dpkg_root -s torva 2>/dev/null | grep '^Status:') == "Status: install ok installed" ]] || fail "torva not installed"
dpkg_root --purge torva torva-cli >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$db" -path "$db/var" -prune -o ! -type d -print)
[[ -z $left ]] || fail "left after removal: $left"
echo "package test passed"
