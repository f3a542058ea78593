#!/bin/sh
# Runs a Windows program under Wine for CTest. Wine's helper processes keep
# the output pipe they inherit open, so CTest would wait for them: the
# program's output goes through a file instead and is printed afterwards.
#
# On a loaded machine Wine now and then ends a program at its very start with
# a failure status and not a word (its own messages are off). A test program
# always prints before it ends, so a run that fails within a second without
# any output is Wine's, not the program's: it is started once more, and the
# output says so (tests/support/Programs.cpp does the same for the system
# tests).
out=$(mktemp)
start=$(date +%s%N)
wine "$@" </dev/null >"$out" 2>&1
rc=$?
if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ $(($(date +%s%N) - start)) -lt 1000000000 ]; then
  echo "[wine] $1 ended at once with status $rc and no output; started again"
  sleep 0.2
  wine "$@" </dev/null >"$out" 2>&1
  rc=$?
fi
cat "$out"
rm -f "$out"
exit $rc
