#!/usr/bin/env bash
# Builds a smaller ICU data library for the portable bundle from the
# system's own (Debian's libicudata.so.72): the same soname and data symbol,
# the same data for what Qt asks ICU for (collation, case mapping, time
# zones and calendars, the converter alias table, normalization), limited to
# the root locale and the program's 20 languages (every region and script of
# each). Left out, since nothing in the bundle reaches them: the converter
# tables (only Unicode and Latin-1 text is converted, and ICU has those
# built in), the word-break dictionaries, character names, the spoof
# checker's confusables, and every other language's locale data. Each
# folder's locale index (res_index) lists what is kept.
# The result is cached in OUT-DIR by the inputs' hash, so a rebuild of the
# same inputs copies nothing and compiles nothing; two builds give the same
# bytes. Prints the library's path.
# Usage: packaging/icu-data.sh OUT-DIR
set -euo pipefail
OUT="$1"
# One build at a time per cache: another clone's package build may share it.
mkdir -p "$(dirname "$OUT")"
exec 9>"$OUT.lock"
flock 9
HERE="$(cd "$(dirname "$0")" && pwd)"
MULTIARCH="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
SYSLIB="$(readlink -f "/usr/lib/$MULTIARCH/libicudata.so.72")"
# ICU's language codes of the 20 languages (Malay is ms, Czech cs, Swedish
# sv; in is Indonesian's old code, kept as ICU's alias of id).
KEEP="root en ja zh es de fr ru pt ar it ko nl id in tr hi th ms sv cs"
VERSION=72

key="$(cat "$0" "$SYSLIB" | sha256sum | cut -c1-16)"
LIB="$OUT/$key/libicudata.so.$VERSION"
if [ -s "$LIB" ]; then echo "$LIB"; exit 0; fi
rm -rf "$OUT" && mkdir -p "$OUT/$key"
W="$(mktemp -d)"
# icupkg names the items after the package file, so each step keeps the name.
mkdir -p "$W/small" "$W/final"
trap 'rm -rf "$W"' EXIT

# The common data blob is the library's one exported object, icudt72_dat.
read -r addr size < <(readelf -sW "$SYSLIB" | awk '$NF == "icudt'$VERSION'_dat" { print $2, $3 }')
read -r secaddr secoff < <(readelf -SW "$SYSLIB" | awk '$2 == ".rodata" || $3 == ".rodata" {
  for (i = 1; i <= NF; i++) if ($i == ".rodata") { print $(i + 2), $(i + 3); exit } }')
start=$((0x$addr - 0x$secaddr + 0x$secoff))
dd if="$SYSLIB" of="$W/icudt${VERSION}l.dat" iflag=skip_bytes,count_bytes skip="$start" count="$((size))" status=none
icupkg -l "$W/icudt${VERSION}l.dat" | LC_ALL=C sort >"$W/all"
[ "$(wc -l <"$W/all")" -gt 1000 ] || { echo "icu-data: no ICU data read from $SYSLIB" >&2; exit 1; }

kept_language() {  # locale file name (no folder, no .res) -> 0 when kept
  local lang="${1%%_*}" k
  for k in $KEEP; do [ "$lang" = "$k" ] && return 0; done
  return 1
}
# Items to drop: converter tables, dictionaries, names, confusables, and the
# locale files of other languages in every tree (a locale file is named by
# a 2-3 letter language code; other data such as zoneinfo64 is kept).
: >"$W/drop.txt"
while IFS= read -r item; do
  base="${item##*/}"
  case "$base" in
    *.cnv | *.dict | unames.icu | confusables.cfu) echo "$item" >>"$W/drop.txt"; continue ;;
    res_index.res | pool.res) continue ;;
  esac
  if [[ "$base" =~ ^[a-z]{2,3}(_[A-Za-z0-9]+)*\.res$ ]] && ! kept_language "${base%.res}"; then
    echo "$item" >>"$W/drop.txt"
  fi
done <"$W/all"
# A kept item may name a dropped one (zh_Hant_HK's spelled-out numbers are
# Cantonese's): those stay. Only the dictionaries may be missing, which a
# break iterator does without (and Qt opens none).
for _ in 1 2 3 4 5; do
  missing="$(icupkg -r "$W/drop.txt" "$W/icudt${VERSION}l.dat" "$W/small/icudt${VERSION}l.dat" 2>&1 >/dev/null |
             sed -n 's/.* depends on missing item \(.*\)$/\1/p' | grep -v '\.dict$' | LC_ALL=C sort -u || true)"
  [ -n "$missing" ] || break
  grep -vxF -f <(printf '%s\n' "$missing") "$W/drop.txt" >"$W/drop.next" && mv "$W/drop.next" "$W/drop.txt"
done
icupkg --ignore-deps -r "$W/drop.txt" "$W/icudt${VERSION}l.dat" "$W/small/icudt${VERSION}l.dat" 2>/dev/null
icupkg --ignore-deps -l "$W/small/icudt${VERSION}l.dat" | LC_ALL=C sort >"$W/kept"

# Each tree's res_index lists the kept locales (and aliases) only.
mkdir -p "$W/x" "$W/src"
grep 'res_index.res$' "$W/kept" >"$W/indexes.txt"
icupkg --ignore-deps -x "$W/indexes.txt" -d "$W/x" "$W/small/icudt${VERSION}l.dat"
while IFS= read -r index; do
  dir="$(dirname "$index")"
  mkdir -p "$W/src/$dir" "$W/new/$dir"
  derb -c -s "$W/x/$dir" res_index | sed '1,/^res_index/{/^res_index/!d}' |
    awk -v keep="$KEEP" '
      BEGIN { n = split(keep, k, " "); for (i = 1; i <= n; i++) K[k[i]] = 1 }
      /^        [A-Za-z0-9_]+ *\{ *"" *\}$/ { split($1, p, "_"); if (!(p[1] in K)) next }
      { print }' >"$W/src/$dir/res_index.txt"
  genrb -q -d "$W/new/$dir" "$W/src/$dir/res_index.txt"
done <"$W/indexes.txt"
(cd "$W/new" && find . -name res_index.res | sed 's|^\./||' | LC_ALL=C sort) >"$W/newindexes.txt"
icupkg --ignore-deps -s "$W/new" -a "$W/newindexes.txt" "$W/small/icudt${VERSION}l.dat" "$W/final/icudt${VERSION}l.dat"

# A data-only shared library like Debian's: one symbol, no code.
genccode -a gcc -e "icudt${VERSION}" -d "$W" "$W/final/icudt${VERSION}l.dat" >/dev/null
cc -shared -nostdlib -Wl,-soname,"libicudata.so.$VERSION" -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now \
  -Wl,--build-id=sha1 -o "$LIB.part" "$W"/icudt${VERSION}l_dat.S
mv "$LIB.part" "$LIB"
echo "$LIB"
