#!/bin/sh
# Runs a Windows program under Wine for CTest. Wine's helper processes keep
# the output pipe they inherit open, so CTest would wait for them: the
# program's output goes through a file instead and is printed afterwards.
out=$(mktemp)
wine "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
exit $rc
