#!/usr/bin/env bash
# Builds a release (RelWithDebInfo with Debian's hardening flags, stripped;
# debug information kept as <build>/debug/.build-id/xx/rest.debug) and makes
# the two artifacts in build-package/out:
#   qm-downloader_<version>_amd64.deb     through CPack (dpkg-shlibdeps), checked by
#                                          lintian (no error, no hardening tag)
#   qm-downloader-<version>-x86_64.tar.xz  portable bundle: program, libraries, Qt plugins,
#                                          RPATH $ORIGIN/../lib, qt.conf, start script
# and qm-downloader-<version>-x86_64-debug.tar.xz, the debug files by build-id
# with SHA256SUMS of them, its detached signature SHA256SUMS.sig and the
# signer's certificate publisher.pem. <version> ends in -demo when the build
# points at the local reference services. The AppStream metainfo must pass
# appstreamcli validate --pedantic.
# Usage: scripts/package.sh [build-dir [extra cmake arguments...]]
# The build folder (build-release by default) sits beside the test command's
# build/, at the same depth: ccache hashes paths relative to the build folder,
# so only then are the normal build's objects found again.
# QM_PACKAGE_OUT names another output folder (the clean-root check uses one).
# Extra arguments reach cmake, e.g. the service hosts (scripts/check-package.sh
# passes the reference services' loopback hosts).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="${1:-build-release}"
shift || true
OUT="${QM_PACKAGE_OUT:-$ROOT/build-package/out}"
# Through ccache when it is there (scripts/setup.sh installs it).
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
# Objects are shared between build folders (the clean-root check builds the
# same sources with other hosts), so the cache ignores the folder name; the
# debug information's compile folder may then name another package build.
export CCACHE_NOHASHDIR=1
# Paths under the checkout are hashed relative to the build folder, so the
# objects of the test command's normal build (same flags) are reused.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"

# The time of the last commit stands for the build's time (file times in
# the .deb, CPack's archive members): two builds of one commit give the same
# .deb.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH
# Debian's hardening flags, all of them; PIE is the compiler's default.
source "$ROOT/scripts/release-flags.sh"
cmake -S . -B "$BUILD" -G Ninja "${RELEASE_CMAKE_ARGS[@]}" -DQM_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$BUILD" --target qm_downloader
VERSION="$(sed -n 's/^QM_ARTIFACT_VERSION:INTERNAL=//p' "$BUILD/CMakeCache.txt")"
rm -rf "$OUT" && mkdir -p "$OUT"

# The Debian package. The install steps keep the debug files of what they
# install, so the folder starts empty and holds this build's alone.
rm -rf "$BUILD/debug"
(cd "$BUILD" && cpack -G DEB -B "$OUT/cpack" >/dev/null)
mv "$OUT"/cpack/qm-downloader_*.deb "$OUT/"
DEB="$(ls "$OUT"/qm-downloader_*.deb)"
echo "== lintian $(basename "$DEB")"
lintian -I --pedantic --no-tag-display-limit "$DEB" | tee "$OUT/lintian.txt" || true
if grep -q '^E:' "$OUT/lintian.txt"; then echo "lintian reports errors" >&2; exit 1; fi
if grep -q ' hardening-' "$OUT/lintian.txt"; then echo "lintian finds a hardening flag missing" >&2; exit 1; fi

# The portable bundle, staged from a plain install (stripped the same way).
NAME="qm-downloader-$VERSION-x86_64"
STAGE="$OUT/$NAME"
DESTDIR="$OUT/install" cmake --install "$BUILD" --prefix /usr >/dev/null
echo "== appstreamcli validate --pedantic"
appstreamcli validate --pedantic --no-net "$OUT"/install/usr/share/metainfo/*.metainfo.xml
# One desktop id: the entry's file name, its StartupWMClass and the metainfo's id.
ID="$(basename "$(ls "$OUT"/install/usr/share/applications/*.desktop)" .desktop)"
grep -qx "StartupWMClass=$ID" "$OUT/install/usr/share/applications/$ID.desktop" &&
  grep -q "<id>$ID</id>" "$OUT/install/usr/share/metainfo/$ID.metainfo.xml" ||
  { echo "the desktop entry, its StartupWMClass and the metainfo id differ" >&2; exit 1; }
# The bundle's smaller ICU data and its http(s)-only libcurl, built from
# Debian's own data and source; cached by their inputs in the user's cache
# folder (QM_BUNDLE_LIBS), outside the checkout, so every package build and
# every clone of the machine shares them and only the first pays (libcurl
# about 3 minutes).
LIBS="${QM_BUNDLE_LIBS:-${XDG_CACHE_HOME:-$HOME/.cache}/qm-downloader/bundle-libs}"
ICUDATA="$(bash "$ROOT/packaging/icu-data.sh" "$LIBS/icu")"
CURL="$(bash "$ROOT/packaging/curl-http.sh" "$LIBS/curl")"
bash "$ROOT/packaging/bundle.sh" "$OUT/install/usr" "$STAGE" "$ICUDATA" "$CURL"
bash "$ROOT/packaging/check-bundle.sh" "$STAGE"
# xz -9e: LZMA's larger window finds more of the libraries' repeats than
# zstd -19 did (24 against 27 MiB when the bundle carried Debian's ICU data
# and libcurl). Single-threaded, so the bytes do not depend on the machine's
# cores.
tar -C "$OUT" --owner=0 --group=0 --numeric-owner --sort=name --mtime="@$SOURCE_DATE_EPOCH" -cf - "$NAME" |
  xz -9e -T1 >"$OUT/$NAME.tar.xz"
bash "$ROOT/packaging/bundle-sizes.sh" "$STAGE" "$OUT/$NAME.tar.xz"
rm -rf "$OUT/install" "$OUT/cpack"
# The debug information, by GNU build-id, for lldb and gdb beside the release.
tar -C "$BUILD/debug" --owner=0 --group=0 --numeric-owner --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
  -cf - .build-id | xz -9 >"$OUT/$NAME-debug.tar.xz"

# SHA256SUMS of the artifacts, signed (detached, RSA with SHA-256) with the
# publisher key whose certificate the program trusts for packages: the
# build's own demo publisher unless QM_SIGNING_KEY and QM_SIGNING_CERT name
# the real one. The certificate goes beside them for checking (README).
KEY="${QM_SIGNING_KEY:-$BUILD/publisher/publisher.key}"
CERT="${QM_SIGNING_CERT:-$BUILD/publisher/publisher.pem}"
if [ ! -r "$KEY" ] || [ ! -r "$CERT" ]; then
  echo "no publisher key to sign SHA256SUMS with (set QM_SIGNING_KEY and QM_SIGNING_CERT)" >&2; exit 1
fi
if [ "$(openssl x509 -in "$CERT" -noout -pubkey)" != "$(openssl pkey -in "$KEY" -pubout)" ]; then
  echo "QM_SIGNING_KEY is not the key of QM_SIGNING_CERT" >&2; exit 1
fi
cp "$CERT" "$OUT/publisher.pem"
(cd "$OUT" && sha256sum -- *.deb *.tar.xz publisher.pem >SHA256SUMS)
openssl dgst -sha256 -sign "$KEY" -out "$OUT/SHA256SUMS.sig" "$OUT/SHA256SUMS"
# Checked the way the README tells a user to.
(cd "$OUT" && openssl x509 -in publisher.pem -noout -pubkey >publisher-key.tmp &&
  openssl dgst -sha256 -verify publisher-key.tmp -signature SHA256SUMS.sig SHA256SUMS &&
  sha256sum --quiet -c SHA256SUMS && rm publisher-key.tmp)
ls -l "$OUT"/*.deb "$OUT"/*.tar.xz "$OUT"/SHA256SUMS*
