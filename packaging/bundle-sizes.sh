#!/usr/bin/env bash
# Prints where the portable bundle's bytes go: the archive's size, the
# unpacked size, and each file of 1 MiB or more unpacked with its size packed
# alone by xz -9e (the archive packs them together, which gains a little
# more), then the rest together.
# Usage: packaging/bundle-sizes.sh STAGE-DIR ARCHIVE
set -euo pipefail
STAGE="$1"; ARCHIVE="$2"
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
total="$(du -sb --apparent-size "$STAGE" | cut -f1)"
echo "== bundle $(basename "$ARCHIVE"): $(stat -c %s "$ARCHIVE") B ($(mib "$(stat -c %s "$ARCHIVE")")), unpacked $(mib "$total")"
printf '   %-36s %10s %10s\n' file unpacked "xz -9e"
big=0 packed=0
while IFS=' ' read -r size xzsize rel; do
  if [ "$xzsize" = 0 ]; then packedtext=-; else packedtext="$(mib "$xzsize")"; fi
  printf '   %-36s %10s %10s\n' "$rel" "$(mib "$size")" "$packedtext"
  big=$((big + size)); packed=$((packed + xzsize))
done < <(find "$STAGE" -type f -size +1023k -printf '%s %P\n' | sort -rn |
         while read -r size rel; do
           if [ "${QM_SIZE_TABLE:-0}" = 1 ]; then echo "$size $(xz -9e -T1 -c "$STAGE/$rel" | wc -c) $rel"; else echo "$size 0 $rel"; fi
         done)
rest=$((total - big))
restpacked=-
[ "${QM_SIZE_TABLE:-0}" != 1 ] || restpacked="$(mib $(($(stat -c %s "$ARCHIVE") - packed)))"
printf '   %-36s %10s %10s\n' "the rest" "$(mib "$rest")" "$restpacked"
