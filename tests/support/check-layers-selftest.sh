#!/usr/bin/env bash
# Runs scripts/check-layers.sh (path in $1) on small trees of its own: a file
# split in parts is one module with its base, so a circle or a layer break
# through a part fails; parts without a base file are modules of their own; a
# concern may include only the concerns it stands on, so an upward include or
# one between peers fails.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0

# Writes file $1 (under the tree) including each further argument.
file() {
  local path=$tree/$1
  shift
  mkdir -p "$(dirname "$path")"
  : >"$path"
  for name in "$@"; do printf '#include "%s"\n' "$name" >>"$path"; done
}

# expect pass|fail NAME: runs the check on the tree as it stands.
expect() {
  local rc=0
  bash "$check" "$tree" >"$tree.out" 2>&1 || rc=$?
  if { [ "$1" = pass ] && [ $rc -ne 0 ]; } || { [ "$1" = fail ] && [ $rc -ne 1 ]; }; then
    echo "FAIL: $2 (expected $1, exit $rc)"
    cat "$tree.out"
    failed=1
  else
    echo "ok: $2"
  fi
  rm -f "$tree.out"
}

mkdir -p "$tree/report" "$tree/tools"
# Mixed_One -> Worker -> Mixed_Two: a circle only if the two Mixed parts were
# taken for one module, which they are not (no "Mixed" file beside them).
file src/net/Socket.h
file src/net/Socket.cpp Socket.h
file src/net/Socket_Tls.cpp Socket.h
file src/engine/Transfer.h Socket.h
file src/engine/Transfer.cpp Transfer.h
file src/engine/Transfer_Range.cpp Transfer.h
file src/engine/Worker.h
file src/engine/Worker.cpp Worker.h Transfer.h
file src/engine/Mixed_One.h
file src/engine/Mixed_One.cpp Mixed_One.h Worker.h
file src/engine/Mixed_Two.h
file src/engine/Worker_Extra.cpp Worker.h Mixed_Two.h
file src/config/Record.h
file src/install/Run.cpp Record.h Worker.h
file src/ui/Button.h
file src/Common/Window.h ui/Button.h Worker.h
expect pass "a clean tree"

file src/engine/Transfer_Range.cpp Transfer.h Worker.h
expect fail "a part includes a module that includes its base"
file src/engine/Transfer_Range.cpp Transfer.h

file src/engine/Transfer_Range.cpp Transfer.h ui/Button.h
expect fail "a part includes a higher layer"
file src/engine/Transfer_Range.cpp Transfer.h

file src/net/Socket_Tls.cpp Socket.h Worker.h
expect fail "a part of a lower concern includes a higher concern"
file src/net/Socket_Tls.cpp Socket.h

file src/config/Record.cpp Record.h Worker.h
expect fail "a concern includes a peer it does not stand on"
rm "$tree/src/config/Record.cpp"

file src/ui/Button_Engine.cpp ui/Button.h Worker.h
expect fail "the toolkit includes the core"
rm "$tree/src/ui/Button_Engine.cpp"

file src/ui/Button_Paint.cpp ui/Button.h Common/Window.h
expect fail "a part of a ui file includes Common"
rm "$tree/src/ui/Button_Paint.cpp"

file src/engine/Mixed_Two.cpp Mixed_Two.h Mixed_One.h
expect fail "a circle through parts without a base file"
rm "$tree/src/engine/Mixed_Two.cpp"

exit $failed
