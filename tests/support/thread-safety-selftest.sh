#!/usr/bin/env bash
# The clang build's thread-safety analysis over platform/ThreadSafety.h (the
# source folder in $1): a guarded member read with its lock held, waited on
# through a MutexLock, compiles; read without the lock, it does not. The same
# for the download's slice book: a slice's parts or a run's position reached
# under a SliceBook::Hold compile; reached without it, they do not.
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

cat >"$tree/book.cpp" <<'CPP'
#include "SliceBook.h"
int Claim(SliceBook& book, CTask& task, SliceRun& run) {
  SliceBook::Hold hold(book);
  book.beginAttempt(task);
  return book.parts(task).claimGap() + book.position(run).current;
}
#ifdef UNGUARDED_PARTS
int Unguarded(SliceBook& book, CTask& task) { return book.parts(task).count(); }
#endif
#ifdef UNGUARDED_RUN
int Unguarded(SliceBook& book, SliceRun& run) { return book.position(run).last; }
#endif
CPP

compile() {
  local file=$1
  shift
  clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I"$src" -I"$src/engine" -I"$src/base" \
    "$@" "$tree/$file"
}
if ! compile case.cpp; then
  echo "FAIL: a read with the lock held does not compile"
  failed=1
fi
if compile case.cpp -DUNGUARDED 2>/dev/null; then
  echo "FAIL: a read without the lock compiles"
  failed=1
fi
if ! compile book.cpp; then
  echo "FAIL: the slice book under its hold does not compile"
  failed=1
fi
for unguarded in UNGUARDED_PARTS UNGUARDED_RUN; do
  if compile book.cpp -D"$unguarded" 2>/dev/null; then
    echo "FAIL: the slice book without its hold compiles ($unguarded)"
    failed=1
  fi
done
((failed == 0)) && echo "thread-safety analysis: every case as expected"
exit "$failed"
