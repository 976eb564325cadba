#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build folder into a scratch folder, then checks it as a user's
# machine would get it: every file in its place and nothing else, the declared dependencies, the
# help's pictures, the icons' sizes, and the desktop entry, AppStream data and package against
# their validators (all offline).
#
#   check_package.sh <build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

# The package as `make package` makes it: installed under /usr.
cpack --config "$build/CPackConfig.cmake" -B "$scratch" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/quenvary_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one quenvary_*.deb, found: ${debs[*]}"
deb=${debs[0]}

# The package's version is the program's own: the one the build hands to the code (its scan log).
version=$(sed -n 's/.*kVersionText = "\([^"]*\)";.*/\1/p' "$build/generated/support/Version.h")
[ -n "$version" ] || fail "no version in $build/generated/support/Version.h"
# The release records name it too: the changelog's newest entry and the AppStream data's newest release.
changelog=$(sed -n '1s/^quenvary (\([^)]*\)).*/\1/p' "$source/packaging/changelog")
[ "$changelog" = "$version" ] || fail "changelog names $changelog, program $version"
grep -q "<release version=\"$version\"" "$source/packaging/org.quenvary.Quenvary.metainfo.xml" ||
  fail "the AppStream data has no release $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), program $version"
[ "$(basename "$deb")" = "quenvary_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

# Dependencies: the shared libraries the executable links, and the toolkit's X11 plugin.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libxcb1 qt6-qpa-plugins; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Every file and link, and nothing else (folders left out).
expected=(
  "/usr/bin/quenvary -> ../lib/quenvary/quenvary"
  /usr/bin/quenvaryctl
  /usr/share/bash-completion/completions/quenvaryctl
  /usr/share/man/man1/quenvaryctl.1.gz
  /usr/lib/quenvary/quenvary
  /usr/lib/quenvary/Search.avi
  /usr/lib/quenvary/Vadariza.html
  /usr/lib/quenvary/help/page-memory.png
  /usr/lib/quenvary/help/page-options.png
  /usr/lib/quenvary/help/page-process.png
  /usr/lib/quenvary/help/page-tuning.png
  /usr/lib/quenvary/docs/index.html
  /usr/lib/quenvary/docs/lookup.html
  /usr/share/applications/org.quenvary.Quenvary.desktop
  /usr/share/metainfo/org.quenvary.Quenvary.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/quenvary.svg
  /usr/share/man/man1/quenvary.1.gz
  /usr/share/doc/quenvary/copyright
  /usr/share/doc/quenvary/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quenvary.png")
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\./, ""); print }' \
  | sort >"$scratch/actual"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/actual" >&2 || fail "the package's files differ from the list above (- missing, + extra)"
# Owned by root, and no file or folder that others may write.
if dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 !~ /^l/ && substr($1, 9, 1) == "w") { bad = 1; print } END { exit !bad }' >&2; then
  fail "files not owned by root or writable by others"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/lib/quenvary/quenvary" ] || fail "the program is not executable"
[ -x "$root/usr/bin/quenvaryctl" ] || fail "quenvaryctl is not executable"
# The command-line program links no part of the toolkit, and answers from where the package puts it.
! objdump -p "$root/usr/bin/quenvaryctl" | grep -E 'NEEDED +libQt6' >&2 || fail "quenvaryctl links a Qt library"
"$root/usr/bin/quenvaryctl" --version | grep -qx "quenvaryctl $version" || fail "quenvaryctl --version does not say $version"
# The completion script loads in bash and completes the commands.
bash -c "complete() { :; }; source '$root/usr/share/bash-completion/completions/quenvaryctl'; declare -F _quenvaryctl" >/dev/null ||
  fail "the bash completion does not define its function"
man -l "$root/usr/share/man/man1/quenvaryctl.1.gz" 2>&1 >/dev/null | grep . >&2 && fail "the manual page has warnings"

# Every picture the help shows is shipped beside it.
grep -o 'src="[^"]*"' "$root/usr/lib/quenvary/Vadariza.html" | sed 's/^src="//; s/"$//' | while read -r picture; do
  [ -f "$root/usr/lib/quenvary/$picture" ] || fail "the help shows $picture, which is not shipped"
done
# Each hicolor size holds a picture of that size.
for size in 16 22 24 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/quenvary.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not ${size} pixels square"
done

desktop-file-validate "$root/usr/share/applications/org.quenvary.Quenvary.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=quenvary' "$root/usr/share/applications/org.quenvary.Quenvary.desktop" || fail "the menu entry does not start quenvary"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quenvary.Quenvary.metainfo.xml" || fail "appstreamcli validate"

# lintian's errors (warnings are reported, not failed on).
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
! grep -q '^E: ' "$scratch/lintian.log" || fail "lintian reports errors"
echo "check_package: $(basename "$deb") holds ${#expected[@]} files as expected; validators passed"
