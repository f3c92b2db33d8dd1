#!/usr/bin/env bash
# Builds the Debian package quarnel_<version>_<arch>.deb from an installation into a temporary tree.
# No root rights are needed to build it (dpkg-deb --root-owner-group makes root the owner of every file);
# only installing the package (`sudo apt install ./quarnel_*.deb`) needs them.
#
#   scripts/make-deb.sh [OUTPUT_FOLDER]
#
# OUTPUT_FOLDER defaults to the build folder. QR_BUILD_DIR names the build folder (default build-deb in the
# checkout); one without a CMake cache is configured as a release build first, an existing one is used as
# it is configured (QR_DEB_SKIP_BUILD=1 packs it as it is built). The version is the project's version
# (CMakeLists.txt), and resources/debian/changelog must start with it. Dependencies are computed by dpkg-shlibdeps from the programs' libraries. The
# desktop, MIME and icon databases of the system are refreshed by the triggers of the packages that own
# them, so the package has no maintainer scripts.
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="${QR_BUILD_DIR:-$src/build-deb}"
case "$build" in /*) ;; *) build="$src/$build" ;; esac
out="${1:-$build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in cmake dpkg-buildflags dpkg-deb dpkg-shlibdeps dpkg gzip md5sum strip; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-deb.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  # Debian's hardening flags (fortified functions, stack protector, read-only relocations bound at start;
  # the compiler makes position-independent programs by default), without its debugging information, which
  # the package strips anyway.
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  flags() { dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/ /g'; }
  # GCC 12 at -O3 warns of overlapping or oversized copies inside std::string's operator+ and assignment
  # that cannot happen (GCC bug 105329, fixed in GCC 13); the release build leaves those two checks off.
  compiler_quirks=""
  case "$(c++ -dumpversion 2>/dev/null)" in 12 | 12.*) compiler_quirks="-Wno-restrict -Wno-stringop-overflow" ;; esac
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) $compiler_quirks" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
fi
# QR_DEB_SKIP_BUILD=1: the caller has built the programs (the installation test, which must not run a
# build in a folder that may be building).
if [ "${QR_DEB_SKIP_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target Quarnel tabrix qrdriver qr_help_book
fi

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if [ -z "$version" ]; then
  echo "make-deb.sh: no project version in $build/CMakeCache.txt" >&2
  exit 1
fi
changelog_version="$(sed -n '1s/^quarnel (\([^)]*\)).*/\1/p' "$src/resources/debian/changelog")"
if [ "$changelog_version" != "$version" ]; then
  echo "make-deb.sh: resources/debian/changelog starts with version '$changelog_version'," \
       "the project's version is '$version': add an entry for it" >&2
  exit 1
fi
arch="$(dpkg --print-architecture)"

work="$(mktemp -d "${TMPDIR:-/tmp}/quarnel-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/debian/quarnel"  # where dpkg-shlibdeps expects a package's tree

# The installed tree, stripped, under /usr (the program without windows is installed under its new name,
# which CMake's stripping does not reach).
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
for program in Quarnel Tabrix quarnel-cli; do
  if [ ! -x "$stage/usr/lib/quarnel/$program" ]; then
    echo "make-deb.sh: the build has no $program (configure it with the windows, QR_BUILD_GUI=ON, and" \
         "build Quarnel, tabrix and qrdriver)" >&2
    exit 1
  fi
done
for program in Quarnel Tabrix quarnel-cli; do
  strip --remove-section=.comment "$stage/usr/lib/quarnel/$program"
done

# Debian's places for the documentation: the copyright and the changelog, the manual page compressed.
doc="$stage/usr/share/doc/quarnel"
mkdir -p "$doc"
cp "$src/resources/debian/copyright" "$doc/copyright"
gzip -9n <"$src/resources/debian/changelog" >"$doc/changelog.gz"
gzip -9nf "$stage/usr/share/man/man1/quarnel.1" "$stage/usr/share/man/man1/quarnel-cli.1"

# Every file readable by all, only the programs executable; folders 0755.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/lib/quarnel/Quarnel" "$stage/usr/lib/quarnel/Tabrix" "$stage/usr/lib/quarnel/quarnel-cli"

# The libraries the programs need, as package dependencies (dpkg-shlibdeps reads a debian/control).
printf 'Source: quarnel\n\nPackage: quarnel\nArchitecture: any\n' >"$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O -e debian/quarnel/usr/lib/quarnel/Quarnel -e debian/quarnel/usr/lib/quarnel/Tabrix \
            -e debian/quarnel/usr/lib/quarnel/quarnel-cli \
            2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')"
if [ -z "$depends" ]; then
  cat "$work/shlibdeps.log" >&2
  echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

size="$(du -sk "$stage" | cut -f1)"
mkdir -p "$stage/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$src/resources/debian/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package="$out/quarnel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
