#!/usr/bin/env bash
# Builds the portable bundle's libcurl: Debian's own source of the installed
# libcurl4 (the same version and Debian patches), for HTTP and HTTPS alone,
# with OpenSSL, HTTP/2, gzip, brotli and zstd, the threaded resolver and the
# proxies (HTTP, HTTPS, SOCKS), as Debian builds it otherwise: the same
# soname libcurl.so.4, the same symbol version CURL_OPENSSL_4 on the same
# exported symbols, the same CA paths, Debian's hardening flags. Left out,
# with the libraries only they need: LDAP, RTMP, SSH, Kerberos (GSS-API),
# IDN and the public suffix list (cookies, which the program does not keep),
# and the protocols the program never allows (it restricts every transfer
# to http and https).
# The source comes through apt with a private configuration (deb-src lines
# made from this machine's apt sources, the same signing keys; apt checks the
# Release signature and the hashes); the system's apt configuration is left
# as it is. The library is cached in OUT-DIR by the version and this
# script, so a rebuild costs nothing. Prints the library's path.
# Usage: packaging/curl-http.sh OUT-DIR
set -euo pipefail
OUT="$1"
# One build at a time per cache: another clone's package build may share it.
mkdir -p "$(dirname "$OUT")"
exec 9>"$OUT.lock"
flock 9
VERSION="$(dpkg-query -W -f '${source:Version}' libcurl4)"
SOURCE="$(dpkg-query -W -f '${source:Package}' libcurl4)"
key="$(cat "$0" | sha256sum | cut -c1-12)-$VERSION"
LIB="$OUT/$key/libcurl.so.4"
if [ -s "$LIB" ]; then echo "$LIB"; exit 0; fi
rm -rf "$OUT" && mkdir -p "$OUT/$key"
W="$OUT/work"
mkdir -p "$W/apt/lists/partial" "$W/apt/cache/archives/partial" "$W/apt/sources.list.d" "$W/src"

# deb-src twins of this machine's deb sources (one-line and deb822 forms).
sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list 2>/dev/null >"$W/apt/sources.list" || true
for f in /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$W/apt/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$W/apt/sources.list.d/$(basename "$f")"
done
APT=(-o Dir::Etc::SourceList="$W/apt/sources.list" -o Dir::Etc::SourceParts="$W/apt/sources.list.d"
     -o Dir::State::Lists="$W/apt/lists" -o Dir::Cache="$W/apt/cache" -o APT::Sandbox::User=root
     -o Debug::NoLocking=1)
apt-get "${APT[@]}" -qq update >"$W/apt.log" 2>&1 || { tail -n 20 "$W/apt.log" >&2; exit 1; }
(cd "$W/src" && apt-get "${APT[@]}" -qq source --download-only "$SOURCE=$VERSION") >>"$W/apt.log" 2>&1 ||
  { tail -n 20 "$W/apt.log" >&2; exit 1; }
rm -rf "$W/src/tree"
dpkg-source --skip-patches -x "$W/src/${SOURCE}_${VERSION#*:}.dsc" "$W/src/tree" >>"$W/apt.log" 2>&1
# Debian's patches, but for the last two, which make the GnuTLS and NSS
# flavours (debian/rules takes them off for the OpenSSL one).
T="$W/src/tree"
grep -v '^#' "$T/debian/patches/series" | grep . | grep -vx -e '90_gnutls.patch' -e '99_nss.patch' |
  while read -r p; do patch -d "$T" -p1 -s --no-backup-if-mismatch <"$T/debian/patches/$p"; done

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) -DCURL_PATCHSTAMP=\"$VERSION\""
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
(cd "$T" && CFLAGS="$CFLAGS" LDFLAGS="$LDFLAGS" ./configure -q --disable-dependency-tracking \
   --disable-static --enable-shared --disable-symbol-hiding --enable-versioned-symbols \
   --enable-threaded-resolver --with-openssl --with-nghttp2 --with-zlib --with-brotli --with-zstd \
   --with-ca-path=/etc/ssl/certs --with-ca-bundle=/etc/ssl/certs/ca-certificates.crt \
   --without-libpsl --without-libidn2 --without-gssapi --without-librtmp --without-libssh2 --without-libssh \
   --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp \
   --disable-pop3 --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
   --disable-ftp --disable-file --disable-manual --disable-docs 2>&1 | grep -v '^configure: WARNING: unrecognized' >&2 || true)
grep -q '^#define USE_OPENSSL 1' "$T/lib/curl_config.h" || { echo "curl-http: configure failed" >&2; exit 1; }
make -C "$T/lib" -s -j2 >"$W/make.log" 2>&1 || { tail -n 30 "$W/make.log" >&2; exit 1; }
cp -L "$T/lib/.libs/libcurl.so.4" "$LIB.part"
cp "$T/COPYING" "$OUT/$key/COPYING"
mv "$LIB.part" "$LIB"
rm -rf "$W"
echo "$LIB"
