#!/usr/bin/env bash
# What a SysOp gets from `cmake --install` and from the .deb of `cpack -G DEB`:
# the programs, the demo scenario whole, the listener script, the guides, the
# manual pages (readable with man -l) and the web page, nothing else; the
# package depends on the C library only.
#
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    printf 'FAIL: %s\n' "$1" >&2
    status=1
}

# The files every install must hold, relative to the prefix.
{
    printf '%s\n' bin/wayfarer bin/wayfarer-scenario libexec/wayfarer/telnet-node \
        share/doc/wayfarer/README.md share/doc/wayfarer/sysop.md \
        share/doc/wayfarer/scenario.md share/doc/wayfarer/reliability.md \
        share/man/man6/wayfarer.6 share/man/man6/wayfarer-scenario.6
    (cd "$source/scenario/demo" && find . -name '.?*' -prune -o -type f -printf 'share/wayfarer/demo/%P\n')
    if [ -f "$build/web/page.list" ]; then
        sed 's|^|share/wayfarer/web/|' "$build/web/page.list"
    fi
} | LC_ALL=C sort >"$work/expected"

compare() {  # LABEL LISTFILE
    LC_ALL=C sort "$2" >"$2.sorted"
    if ! diff -u "$work/expected" "$2.sorted" >"$work/diff"; then
        fail "$1 holds other files than expected (- missing, + unexpected):"
        grep '^[-+][^-+]' "$work/diff" >&2 || true
    fi
}

# cmake --install into a temporary prefix.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
(cd "$prefix" && find . -type f -printf '%P\n') >"$work/installed"
compare "cmake --install" "$work/installed"
[ -d "$prefix/share/wayfarer/demo/TERRAIN1/USER" ] || fail "no directory for the explored maps"
for program in wayfarer wayfarer-scenario; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
    first=$("$prefix/bin/$program" --version </dev/null | head -n 1)
    [[ $first == "$program "[0-9]* ]] || fail "$program --version printed: $first"
done
[ -x "$prefix/libexec/wayfarer/telnet-node" ] || fail "telnet-node is not executable"
"$prefix/bin/wayfarer-scenario" check "$prefix/share/wayfarer/demo" >"$work/check.log" 2>&1 ||
    { fail "the installed demo fails the check"; cat "$work/check.log" >&2; }

# The manual pages, as man shows them.
for page in wayfarer wayfarer-scenario; do
    text=$(MANWIDTH=80 man -l -P cat "$prefix/share/man/man6/$page.6" 2>"$work/man.err") ||
        fail "man -l $page.6 failed"
    grep -q "^NAME" <<<"$text" || fail "$page(6) has no NAME section"
    grep -q -E "^ *$page +- " <<<"$text" || fail "$page(6) does not name $page"
    grep -q "SYNOPSIS" <<<"$text" || fail "$page(6) has no SYNOPSIS"
    if grep -q -i warning "$work/man.err"; then fail "$page(6): $(cat "$work/man.err")"; fi
done

# The Debian package.
package_dir=$build/package
rm -rf "$package_dir"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$package_dir" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$package_dir"/*.deb)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' >"$work/packaged"
compare "the .deb" "$work/packaged"
dpkg-deb -c "$deb" >"$work/listing"
grep -q " \./usr/share/wayfarer/demo/TERRAIN1/USER/$" "$work/listing" || fail "the .deb has no TERRAIN1/USER"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends without the C library: $depends"
[[ $depends != *libstdc++* && $depends != *libgcc* ]] || fail "Depends names the C++ runtime: $depends"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section is not games"
[ "$(dpkg-deb -f "$deb" Package)" = wayfarer ] || fail "Package is not wayfarer"
echo "installed $(wc -l <"$work/installed") files; package $(basename "$deb"): Depends: $depends"
exit $status
