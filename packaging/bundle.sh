#!/usr/bin/env bash
# Lays out the portable bundle from an installed tree:
#   bin/qm_downloader, bin/qt.conf, lib/ (every library not in a minimal
#   desktop system), plugins/ (Qt platforms xcb, wayland, offscreen and the
#   Wayland shell integration), translations/ (Qt's own texts), licenses/
#   (the copyright file of everything carried), qm-downloader (start script).
# RPATHs are rewritten to $ORIGIN-relative folders (DT_RPATH), so nothing
# points at the build machine. Each LIBRARY given takes the place of the
# system's library of the same file name (soname), with that library's
# licence: package.sh passes the smaller ICU data and libcurl it builds from
# Debian's own data and source, and what only the system's ones need stays
# out. Usage: packaging/bundle.sh INSTALLED-USR STAGE-DIR [LIBRARY...]
set -euo pipefail
SRC="$1"; STAGE="$2"; shift 2
MULTIARCH="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
HERE="$(cd "$(dirname "$0")" && pwd)"
QTPLUG="$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
rm -rf "$STAGE"; mkdir -p "$STAGE/bin" "$STAGE/lib" "$STAGE/plugins" "$STAGE/licenses"
# Where each carried file of another project came from: its Debian package
# gives its licence.
ORIGINS="$(mktemp)"
trap 'rm -f "$ORIGINS"' EXIT
cp "$SRC/bin/qm_downloader" "$STAGE/bin/"
cp "$(find "$SRC/lib" -path '*/qm-downloader/libqmreport.so' | head -n 1)" "$STAGE/lib/"
cp "$HERE/qt.conf" "$STAGE/bin/"
for p in platforms/libqxcb.so platforms/libqwayland-generic.so platforms/libqoffscreen.so \
         wayland-shell-integration/libxdg-shell.so wayland-decoration-client/libbradient.so; do
  mkdir -p "$STAGE/plugins/$(dirname "$p")"
  cp "$QTPLUG/$p" "$STAGE/plugins/$p"
  echo "plugins/$p $QTPLUG/$p" >>"$ORIGINS"
done

# translations/: Qt base's own catalogues (qt6-translations-l10n) for the
# window's languages only; Qt finds them through qt.conf's Prefix.
QTTR="$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)"
mkdir -p "$STAGE/translations"
for l in ar cs de es fr hi id it ja ko ms nl pt_BR ru sv th tr zh_CN zh_TW; do
  [ -r "$QTTR/qtbase_$l.qm" ] || continue  # Qt has no catalogue for some of them
  cp "$QTTR/qtbase_$l.qm" "$STAGE/translations/"
  echo "translations/qtbase_$l.qm $QTTR/qtbase_$l.qm" >>"$ORIGINS"
done

# What a minimal desktop Debian system provides stays out of the bundle.
mapfile -t SYSTEM_LIBS < <(grep -v '^#' "$HERE/system-libraries.txt")
is_system() {
  local p
  for p in "${SYSTEM_LIBS[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant to glob
    [[ "$1" == $p ]] && return 0
  done
  return 1
}
# DT_RPATH, not RUNPATH: the loader searches it before LD_LIBRARY_PATH, so a
# user's library path cannot put another Qt or OpenSSL under the program.
# Set before the closure is gathered, so that ldd already resolves each
# library in the stage (a replacement's dependencies, not the system's).
strip --strip-unneeded "$STAGE/lib/libqmreport.so" "$STAGE"/plugins/*/*.so
patchelf --force-rpath --set-rpath '$ORIGIN/../lib' "$STAGE/bin/qm_downloader"
patchelf --force-rpath --set-rpath '$ORIGIN' "$STAGE/lib/libqmreport.so"
for f in "$STAGE"/plugins/*/*.so; do patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' "$f"; done
carry() {  # library-file name origin: into lib/, with its origin for the licence
  cp -L "$1" "$STAGE/lib/$2"
  strip --strip-unneeded "$STAGE/lib/$2"
  patchelf --force-rpath --set-rpath '$ORIGIN' "$STAGE/lib/$2"
  echo "lib/$2 $3" >>"$ORIGINS"
}
for replacement in "$@"; do
  name="$(basename "$replacement")"
  system="/usr/lib/$MULTIARCH/$name"
  [ -e "$system" ] || { echo "bundle: $name replaces no library of the system" >&2; exit 1; }
  carry "$replacement" "$name" "$system"
done
# Copies the dependency closure of every ELF file in the stage into lib/.
changed=1
while ((changed)); do
  changed=0
  while read -r lib path; do
    is_system "$lib" && continue
    [ -e "$STAGE/lib/$lib" ] && continue
    carry "$path" "$lib" "$path"; changed=1
  done < <(find "$STAGE" -type f -name '*.so*' -o -type f -path '*/bin/qm_downloader' |
           xargs -r ldd 2>/dev/null | awk '/=> \// {print $1, $3}' | sort -u)
done

# licenses/: the program's own copyright, each carried library's Debian
# copyright file (/usr/share/doc/<package>/copyright) as <package>.copyright,
# and FILES, which names the licence of every carried file.
owner() {  # file: its Debian package (usrmerge: dpkg may know it under /lib)
  local f p
  for f in "$1" "$(readlink -f "$1")"; do
    for p in "$f" "${f#/usr}" "/usr$f"; do
      dpkg -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
    done
  done
  return 1
}
cp "$HERE/copyright" "$STAGE/licenses/qm-downloader.copyright"
{ echo "bin/qm_downloader qm-downloader.copyright"; echo "lib/libqmreport.so qm-downloader.copyright"; } >"$STAGE/licenses/FILES"
while read -r file path; do
  pkg="$(owner "$path")" || { echo "bundle: no Debian package owns $path" >&2; exit 1; }
  text="/usr/share/doc/$pkg/copyright"
  [ -r "$text" ] || { echo "bundle: $pkg has no $text" >&2; exit 1; }
  cp -L "$text" "$STAGE/licenses/$pkg.copyright"
  echo "$file $pkg.copyright" >>"$STAGE/licenses/FILES"
done < <(sort -u "$ORIGINS")
sort -o "$STAGE/licenses/FILES" "$STAGE/licenses/FILES"

# The bundled libproxy loads its modules from here (none), never from the
# system's module folder, whose modules were built against other libraries.
mkdir -p "$STAGE/lib/libproxy-modules"

cat >"$STAGE/qm-downloader" <<'SH'
#!/bin/sh
# Starts the bundled program; Qt finds its plugins through bin/qt.conf, the
# libraries come from lib/ through the program's RPATH.
# The folder keeps a trailing newline of its name: the x stops the command
# substitution from eating it, and is cut off with dirname's own newline.
here="$(dirname -- "$(readlink -f -- "$0")"; echo x)"
here="${here%??}"
PX_MODULE_PATH="$here/lib/libproxy-modules"
export PX_MODULE_PATH
exec "$here/bin/qm_downloader" "$@"
SH
chmod 755 "$STAGE/qm-downloader"
