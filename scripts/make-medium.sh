#!/bin/bash
# Lays out an installation medium from a build:
#
#   OUT/setup                    the setup launcher, started by the user
#   OUT/Quarnel/Install          the installer, with Regwell and the uninstaller UnInstall beside it
#   OUT/Quarnel/files/...        what `cmake --install` puts into the program's folder and its data folder,
#                                in one tree (the program finds its data beside itself), the program's
#                                icon quarnel.svg, which its shortcuts show, and the document type's
#                                definition mime/packages/quarnel.xml and the icon theme's files
#                                icons/hicolor/SIZE/apps/quarnel.*, the same as the Debian package's, which
#                                the installer puts into the user's data folder
#   OUT/Quarnel/FilesList.dat    one record per folder of that tree (CRLF lines)
#   OUT/Quarnel/TREEINFO.DAT     one component holding every file's bytes (CRLF lines)
#   OUT/Quarnel/Version.txt      "<project version> English ONLY", without a line end
#
# Usage: make-medium.sh BUILD_DIR OUT_DIR   (OUT_DIR is emptied first)
set -euo pipefail
build=$(cd "${1:?usage: make-medium.sh BUILD_DIR OUT_DIR}" && pwd)
out=${2:?usage: make-medium.sh BUILD_DIR OUT_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^project(Quarnel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "make-medium.sh: no project version in CMakeLists.txt" >&2; exit 1; }
for program in setup Install Regwell UnInstall; do
    [ -x "$build/$program" ] || { echo "make-medium.sh: $build/$program is not built" >&2; exit 1; }
done

# What the build installs, laid out under a scratch prefix. Its files are listed from that prefix itself:
# the build's install_manifest.txt is rewritten by every other installation of the same build, which may run
# at the same time.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$build" --prefix "$staging/prefix" >"$staging/install.txt"

rm -rf "$out"
mkdir -p "$out/Quarnel/files"
product=$(cd "$out/Quarnel" && pwd)
install -m 0755 "$build/setup" "$out/setup"
install -m 0755 "$build/Install" "$build/Regwell" "$build/UnInstall" "$product/"

# The program's folder and its data folder become one tree.
while IFS= read -r file; do
    case "$file" in
        "$staging/prefix/lib/quarnel/"*) relative=${file#"$staging/prefix/lib/quarnel/"} ;;
        "$staging/prefix/share/quarnel/"*) relative=${file#"$staging/prefix/share/quarnel/"} ;;
        "$staging/prefix/share/mime/packages/quarnel.xml") relative=mime/packages/quarnel.xml ;;
        "$staging/prefix/share/icons/hicolor/"*/apps/quarnel.*) relative=icons/hicolor/${file#"$staging/prefix/share/icons/hicolor/"} ;;
        *) continue ;;
    esac
    mkdir -p "$product/files/$(dirname "$relative")"
    cp -p "$file" "$product/files/$relative"
    # The scalable icon also lies beside the program, where its shortcuts name it.
    if [ "$relative" = icons/hicolor/scalable/apps/quarnel.svg ]; then cp -p "$file" "$product/files/quarnel.svg"; fi
done < <(find "$staging/prefix/lib/quarnel" "$staging/prefix/share/quarnel" "$staging/prefix/share/icons/hicolor" \
             "$staging/prefix/share/mime/packages" \( -type f -o -type l \) 2>/dev/null | sort)

crlf() { printf '%s\r\n' "$@"; }
{
    (cd "$product/files" && find . -type f | sed 's|^\./||' | xargs -r -n1 dirname | sort -u) |
        while IFS= read -r folder; do
            if [ "$folder" = . ]; then
                source='INSTALLDIR\files' target='TARGETDIR' mode='VERSION_CHECKING'
            else
                source="INSTALLDIR\\files\\${folder//\//\\}" target="TARGETDIR\\${folder//\//\\}" mode='NORMAL'
            fi
            crlf "SOURCEPATH = $source" "TARGETPATH = $target" "COPYMODE = $mode" "INDEX = 0" "SYSTEM = ALL"
            (cd "$product/files/$folder" && find . -maxdepth 1 -type f | sed 's|^\./||' | sort) |
                while IFS= read -r name; do crlf "FILE = $name"; done
            crlf ";"
        done
} >"$product/FilesList.dat"

bytes=$(find "$product/files" -type f -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }')
{
    crlf "; Components: name, description, key, size in bytes, reserved."
    printf 'Core\tQuarnel program files\tcore\t%s\t1\r\n' "$bytes"
} >"$product/TREEINFO.DAT"
printf '%s English ONLY' "$version" >"$product/Version.txt"
echo "make-medium.sh: medium of Quarnel $version in $out ($bytes bytes of files)"
