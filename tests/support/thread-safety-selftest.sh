#!/usr/bin/env bash
# The clang build's thread-safety analysis over platform/ThreadSafety.h (the
# source folder in $1): a guarded member read with its lock held, waited on
# through a MutexLock, compiles; read without the lock, it does not.
set -euo pipefail
src=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0

cat >"$tree/case.cpp" <<'CPP'
#include <condition_variable>
#include "platform/ThreadSafety.h"
struct Box {
  platform::Mutex lock;
  std::condition_variable_any changed;
  int value QM_GUARDED_BY(lock) = 0;
  int Held() {
    platform::MutexLock hold(lock);
    while (value == 0) changed.wait(hold);
    return value;
  }
#ifdef UNGUARDED
  int Unguarded() { return value; }
#endif
};
int main() { return Box{}.Held(); }
CPP

compile() { clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I"$src" "$@" "$tree/case.cpp"; }
if ! compile; then
  echo "FAIL: a read with the lock held does not compile"
  failed=1
fi
if compile -DUNGUARDED 2>/dev/null; then
  echo "FAIL: a read without the lock compiles"
  failed=1
fi
((failed == 0)) && echo "thread-safety analysis: both cases as expected"
exit "$failed"
