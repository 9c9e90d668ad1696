#!/usr/bin/env bash
# Lists every outside command that the project's scripts call and fails when
# one is missing, so that a fresh machine finds out before any build. Each
# command names the Debian package that brings it: one of scripts/setup.sh's
# PACKAGES, or "base" for Debian's required set (present on every system).
# A self-check reads the scripts (scripts/, packaging/, bench/), the commands
# the tests start by path and the build's COMMAND lines, and fails when one of
# them calls a program of this machine that the list does not name.
# Cheap: no build, a second or two. Usage: scripts/check-tools.sh
set -uo pipefail
cd "$(dirname "$0")/.."

# command      package (setup.sh, or base)
TOOLS='
Xvfb           xvfb
apache2        apache2
appstreamcli   appstream
apt-get        base
aria2c         aria2
awk            base
basename       base
bash           base
bc             bc
cat            base
cc             build-essential
ccache         ccache
chmod          base
chown          base
chroot         base
clang          clang
clang++        clang
clang-format   clang-format
cmake          cmake
comm           base
cp             base
cpack          cmake
ctest          cmake
curl           curl
cut            base
date           base
dbus-daemon    dbus-daemon
dbus-monitor   dbus-bin
dbus-run-session dbus-daemon
dd             base
debootstrap    debootstrap
derb           icu-devtools
diff           base
dirname        base
dpkg           base
dpkg-buildflags dpkg-dev
dpkg-query     base
dpkg-source    dpkg-dev
du             base
env            base
fakeroot       fakeroot
find           base
findmnt        base
flock          base
gcc            build-essential
genccode       icu-devtools
genrb          icu-devtools
getconf        base
git            git
grep           base
gzip           base
head           base
icupkg         icu-devtools
id             base
ldd            base
lighttpd       lighttpd
lintian        lintian
lldb           lldb
ln             base
ls             base
make           build-essential
mkdir          base
mktemp         base
mount          base
mv             base
nginx          nginx-light
ninja          ninja-build
nproc          base
obj2yaml       llvm
objcopy        binutils
openssl        openssl
patch          patch
patchelf       patchelf
pkg-config     pkg-config
python3        python3
qtpaths6       qt6-base-dev-tools
readelf        binutils
readlink       base
realpath       base
rm             base
sed            base
seq            base
setsid         base
sh             base
sha256sum      base
sleep          base
sort           base
squid          squid
stat           base
strip          binutils
sync           base
tail           base
tar            base
tee            base
time           time
timeout        base
touch          base
tr             base
umount         base
uniq           base
unshare        base
wc             base
weston         weston
xargs          base
xdotool        xdotool
xz             xz-utils
zstd           zstd
'
# Words of the scripts that name a program of this machine but are no call
# (file names, words of messages, Python in here-documents).
NOT_CALLS=' apt as col cpp dir file install join last node open opt script service
  size split sum test top wall which kill
  ar nl scp sftp locale '
# (ar and nl: language codes of the bundle's ICU data; scp and sftp: curl
# protocols the bundle's libcurl leaves out; locale: a loop variable.)

NOT_CALLS=" $(echo $NOT_CALLS) "
failed=0
fail() { echo "check-tools: $*" >&2; failed=1; }

declare -A installed=()
while read -r p; do installed[$p]=1; done < <(sed -n '/^PACKAGES=(/,/^)/p' scripts/setup.sh | sed '1d;$d' | tr -s ' \t' '\n' | grep .)
declare -A listed=()
while read -r cmd pkg; do
  [ -n "$cmd" ] || continue
  listed[$cmd]=1
  if [ "$pkg" != base ] && [ -z "${installed[$pkg]:-}" ]; then
    fail "$cmd comes from $pkg, which scripts/setup.sh does not install"
  fi
  command -v "$cmd" >/dev/null || fail "missing command: $cmd (Debian package $pkg; run scripts/setup.sh)"
done <<<"$TOOLS"

# The self-check: words in command text (comments left out) that this machine
# runs as a program.
words() {
  # setup.sh's package list names packages, not calls.
  sed -e '/^PACKAGES=(/,/^)/d' -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[[:space:]].*//' \
      scripts/*.sh packaging/*.sh bench/*.sh bench/*/*.sh 2>/dev/null
  grep -rhoE '"(/usr)?/s?bin/[A-Za-z0-9_.+-]+"' tests fuzz 2>/dev/null | sed 's|.*/||; s|"||'
  grep -rhoE 'COMMAND +[A-Za-z0-9_.+-]+' --include=CMakeLists.txt --include='*.cmake' \
       CMakeLists.txt cmake packaging src tests tools fuzz bench 2>/dev/null | awk '{print $2}'
}
while read -r w; do
  [ -n "${listed[$w]:-}" ] && continue
  [[ "$NOT_CALLS" == *" $w "* ]] && continue
  case "$(type -t "$w" 2>/dev/null)" in builtin | keyword) continue ;; esac
  type -P "$w" >/dev/null 2>&1 || continue
  fail "a script calls $w, which this list does not name (add it with its package, and the package to scripts/setup.sh)"
done < <(words | grep -oE '[A-Za-z_][A-Za-z0-9_.+-]*[A-Za-z0-9+]' | sort -u)

if ((failed)); then exit 1; fi
echo "check-tools: all $(grep -c . <<<"$TOOLS") commands the scripts call are installed"
