#!/usr/bin/env bash
# Checks how the staged portable bundle starts, without a display:
#   - with a hostile LD_LIBRARY_PATH (stub Qt, OpenSSL and libcurl libraries
#     of the same names) every bundled file still resolves its libraries
#     inside the bundle (ldd);
#   - the start script, reached through a symlink, finds the program in a
#     folder whose name has spaces and ends in a newline, and points
#     libproxy at the bundle's own (empty) module folder.
#   - every ELF file of the bundle has its licence named in licenses/FILES,
#     and that licence file is there;
#   - the bundle's ICU (its smaller data) gives the same answers as the
#     system's for the program's 20 languages (locale data, collation, case,
#     time zone names, converter aliases: packaging/icu-locales.c);
#   - the bundle's libcurl has the system's version, TLS library and every
#     protocol and feature the program uses (packaging/curl-features.c);
#   - the bundled program starts offscreen in each of its 20 languages
#     (LANG) and paints its window, with the hostile LD_LIBRARY_PATH set.
# Usage: packaging/check-bundle.sh STAGE-DIR
set -euo pipefail
STAGE="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
die() { echo "check-bundle: $*" >&2; exit 1; }

mkdir "$T/hostile"
for soname in libQt6Core.so.6 libQt6Gui.so.6 libssl.so.3 libcrypto.so.3 libcurl.so.4; do
  printf 'void hostile_stub(void) {}\n' |
    cc -shared -fPIC -x c -o "$T/hostile/$soname" -Wl,-soname,"$soname" -
done
report="$(find "$STAGE" -type f \( -name '*.so*' -o -path '*/bin/qm_downloader' \) -print0 |
          LD_LIBRARY_PATH="$T/hostile" xargs -0 ldd 2>&1)"
if grep -F "$T/hostile/" <<<"$report"; then die "LD_LIBRARY_PATH overrides the bundle's libraries"; fi
grep -q "libQt6Core.so.6 => $STAGE/lib/libQt6Core.so.6" <<<"$report" || die "Qt does not come from the bundle"

# The start script with a stand-in program that reports what it was given.
dir="$T/a folder with spaces
"
mkdir -p "$dir/bin"
cp "$STAGE/qm-downloader" "$dir/"
printf '#!/bin/sh\nprintf "%%s|%%s|%%s" "$0" "$PX_MODULE_PATH" "$1"\n' >"$dir/bin/qm_downloader"
chmod 755 "$dir/bin/qm_downloader"
ln -s "$dir/qm-downloader" "$T/via-symlink"
got="$("$T/via-symlink" arg; echo x)"
want="$dir/bin/qm_downloader|$dir/lib/libproxy-modules|argx"
[ "$got" = "$want" ] || die "the start script ran '${got%x}' in place of '${want%x}'"
# Every carried ELF file has its licence beside it.
while IFS= read -r -d '' f; do
  rel="${f#"$STAGE"/}"
  licence="$(awk -v f="$rel" '$1 == f { print $2 }' "$STAGE/licenses/FILES")"
  [ -n "$licence" ] && [ -s "$STAGE/licenses/$licence" ] || die "no licence for $rel in licenses/"
done < <(find "$STAGE/bin" "$STAGE/lib" "$STAGE/plugins" -type f \( -name '*.so*' -o -name qm_downloader \) -print0)

# The same questions to the system's ICU and libcurl and to the bundle's
# (DT_RPATH: the bundle's lib/ first).
HERE="$(cd "$(dirname "$0")" && pwd)"
probe() {  # name source libraries...
  local name="$1" src="$2"; shift 2
  cc -std=c11 -O1 -o "$T/$name-system" "$src" "$@"
  cc -std=c11 -O1 -o "$T/$name-bundle" "$src" "$@" -Wl,--disable-new-dtags,-rpath,"$STAGE/lib"
}
probe icu "$HERE/icu-locales.c" -licui18n -licuuc
grep -q "libicudata.so.72 => $STAGE/lib/" <<<"$(ldd "$T/icu-bundle")" || die "the ICU probe does not use the bundle's ICU"
"$T/icu-system" >"$T/icu-system.txt" || die "the system's ICU fails the probe"
"$T/icu-bundle" >"$T/icu-bundle.txt" 2>&1 || { cat "$T/icu-bundle.txt" >&2; die "the bundle's ICU fails for a language"; }
diff "$T/icu-system.txt" "$T/icu-bundle.txt" >&2 || die "the bundle's ICU answers differently from the system's"
probe curl "$HERE/curl-features.c" -lcurl
grep -q "libcurl.so.4 => $STAGE/lib/" <<<"$(ldd "$T/curl-bundle")" || die "the curl probe does not use the bundle's libcurl"
"$T/curl-system" | sort >"$T/curl-system.txt"
"$T/curl-bundle" | sort >"$T/curl-bundle.txt"
# What the bundle's libcurl leaves out on purpose; everything else must be there.
left_out='^(protocol (dict|file|ftps?|gophers?|imaps?|ldaps?|mqtt|pop3s?|rtmp.*|rtsp|scp|sftp|smbs?|smtps?|telnet|tftp)|feature (GSS-API|IDN|Kerberos|PSL|SPNEGO))$'
missing="$(grep -vE "$left_out" "$T/curl-system.txt" | comm -23 - "$T/curl-bundle.txt")"
[ -z "$missing" ] || die "the bundle's libcurl lacks: $(echo $missing)"
echo "   bundle: ICU gives the system's answers for the 20 languages; libcurl has $(grep -c '^protocol' "$T/curl-bundle.txt") protocols ($(grep '^protocol' "$T/curl-bundle.txt" | cut -d' ' -f2 | tr '\n' ' ')) and every feature the program uses"
# The program itself in each language, until its window's first paint.
first_paint() {  # locale: 0 when the window painted within a minute
  local log="$T/paint.log" pid
  mkdir -p "$T/home/run" && chmod 700 "$T/home/run"
  # A session of its own, ended as a whole once the window painted (its
  # orderly close waits for the network, which says nothing here).
  setsid env -i PATH=/usr/bin:/bin HOME="$T/home" XDG_RUNTIME_DIR="$T/home/run" QT_QPA_PLATFORM=offscreen \
    LANG="$1" LD_LIBRARY_PATH="$T/hostile" QM_MARK_FIRST_PAINT=1 "$STAGE/qm-downloader" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^first paint ' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  { wait "$pid"; } 2>/dev/null || true
  grep -q '^first paint ' "$log" || { tail -n 20 "$log" >&2; return 1; }
}
for locale in en_US ja_JP zh_CN es_ES de_DE fr_FR ru_RU pt_BR ar_SA it_IT zh_TW ko_KR nl_NL id_ID tr_TR hi_IN \
              th_TH ms_MY sv_SE cs_CZ; do
  first_paint "$locale.UTF-8" || die "the bundled program painted no window in $locale"
done
echo "   bundle: the program painted its window offscreen in each of the 20 languages"
echo "   bundle: every carried file has its licence in licenses/"
echo "   bundle start: own libraries under a hostile LD_LIBRARY_PATH; start script from a folder ending in a newline"
