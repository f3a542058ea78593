#!/usr/bin/env bash
# The round trip on one job through the three processes:
#   tessaline-desk serves the per-user pipe and answers "joblist" with the job
#   as new details (23293) and "details" with the job as an export reply
#   (59655), its PDF and report moved into the output folder;
#   tessaline-host runs the plug-in: "Show Job List Window", a tick (the new
#   document with its guides), "Job Details / Export...", a tick (the PDF, the
#   report and the "exported" request).
# Prints where everything is and a short summary. Stops every process it
# started. Every failure ends with one line "roundtrip: ..." and status 1.
#
# When BIN_DIR holds the Windows programs (tessaline-host.exe, ...,
# TSIllustrator.aip) they run under Wine: the whole run inside one virtual
# display (xvfb-run) and a Wine prefix of its own, made in the temporary folder
# and removed at the end, its server stopped; paths cross as Z:\... and the
# desk is stopped with SIGINT (SIGTERM would skip its handlers under Wine).
#
# OUT_DIR is replaced as a whole, so it must be new, empty, or the folder of an
# earlier round trip (which leaves the marker file .tessaline-roundtrip in it);
# anything else is refused and left untouched.
set -euo pipefail
shopt -s nullglob

usage="usage: roundtrip.sh BIN_DIR OUT_DIR [JOB_FILE]
  BIN_DIR   the folder with tessaline-host, tessaline-desk, tessaline and TSIllustrator.so
            (or the Windows programs tessaline-host.exe, ... and TSIllustrator.aip: run
            under Wine)
  OUT_DIR   new, empty, or made by an earlier round trip (holds .tessaline-roundtrip);
            its contents are replaced
  JOB_FILE  a job description (default: the bundled sample job)"
fail() {
  echo "roundtrip: $*" >&2
  exit 1
}
if (($# < 2 || $# > 3)); then
  echo "$usage" >&2
  exit 2
fi
marker=.tessaline-roundtrip

[[ -d $1 ]] || fail "BIN_DIR $1 is not a folder"
bin=$(cd "$1" && pwd)
# Windows programs run through Wine; their paths are Z:\ plus the Linux path.
exe='' module=TSIllustrator.so launcher=()
tools=(jq pdfinfo)
if [[ -e $bin/tessaline-host.exe ]]; then
  exe=.exe module=TSIllustrator.aip launcher=(wine)
  tools+=(wine wineserver wineboot xvfb-run)
fi
for program in tessaline-host$exe tessaline-desk$exe tessaline$exe $module; do
  [[ -e $bin/$program ]] || fail "$program is not in $bin (build it first)"
done
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || fail "$tool is needed (Debian: apt-get install $(
    case $tool in pdfinfo) echo poppler-utils ;; wine*) echo wine wine64 ;; xvfb-run) echo xvfb xauth ;; *) echo "$tool" ;; esac))"
done
# A path as the programs take it.
native() {
  if [[ -n $exe ]]; then
    local path=$1
    echo "Z:${path//\//\\}"
  else
    echo "$1"
  fi
}
run() {
  local program=$1
  shift
  "${launcher[@]}" "$bin/$program$exe" "$@"
}

# The sample job: beside the script when installed, in examples/ of the source tree.
here=$(dirname "$0")
sample=$here/examples/sample-job.json
[[ -f $sample ]] || sample=$here/../examples/sample-job.json
job=${3:-$sample}
[[ -f $job ]] || fail "the job file $job does not exist"
job=$(realpath "$job")

out=$2
if [[ -e $out || -L $out ]]; then
  [[ -d $out && ! -L $out ]] || fail "OUT_DIR $out exists and is not a folder; not touched"
  if [[ -n $(ls -A "$out") && ! -f $out/$marker ]]; then
    fail "OUT_DIR $out holds files no round trip made; not touched (use a new or empty folder)"
  fi
fi

# Under Wine: the rest runs again inside one virtual display, with a prefix
# of its own (a Wine server started without a display keeps failing window
# creation for its prefix).
if [[ -n $exe && -z ${TS_ROUNDTRIP_WINEPREFIX:-} ]]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessaline-wine.XXXXXX")
  status=0
  TS_ROUNDTRIP_WINEPREFIX=$prefix WINEPREFIX=$prefix WINEDEBUG=-all \
    xvfb-run -a bash "$0" "$@" || status=$?
  rm -rf "$prefix"
  exit "$status"
fi
if [[ -n $exe ]]; then
  export WINEPREFIX=$TS_ROUNDTRIP_WINEPREFIX WINEDEBUG=-all
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # A loaded machine now and then makes wineboot fail once: a second try
  # completes the prefix; its words are shown when that fails too.
  if ! wineboot -i >/dev/null 2>&1 && ! wineboot -i >/dev/null 2>"$WINEPREFIX/wineboot.err"; then
    cat "$WINEPREFIX/wineboot.err" >&2
    fail "wineboot could not make the Wine prefix $WINEPREFIX"
  fi
fi

# The job is checked before anything starts: a job that cannot be used fails
# here, naming the file and every problem. (Into a file, not a pipe: Wine's
# helper processes would keep a pipe open.)
checked=$(mktemp)
if ! run tessaline job write "$(native "$job")" >/dev/null 2>"$checked"; then
  cat "$checked" >&2
  rm -f "$checked"
  fail "the job $job cannot be used (see above)"
fi
cat "$checked" >&2 # warnings
rm -f "$checked"

if [[ -d $out ]]; then
  find "$out" -mindepth 1 -delete
fi
mkdir -p "$out/run" "$out/config"
chmod 700 "$out/run"
out=$(cd "$out" && pwd)
echo "made by scripts/roundtrip.sh; the next round trip may replace this folder" >"$out/$marker"

# A runtime folder and user name of its own: the pipe and the windows of this
# run meet nobody else's.
export XDG_RUNTIME_DIR="$out/run" XDG_CONFIG_HOME="$out/config" USER="roundtrip$$" LC_ALL=C
unset USERNAME

desk_pid=
stop_desk() {
  if [[ -n $desk_pid ]] && kill -0 "$desk_pid" 2>/dev/null; then
    if [[ -n $exe ]]; then
      kill -INT "$desk_pid" 2>/dev/null || true
      for _ in $(seq 50); do
        kill -0 "$desk_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$desk_pid" 2>/dev/null || true
    wait "$desk_pid" 2>/dev/null || true
  fi
}
if [[ -n $exe ]]; then
  trap 'stop_desk; wineserver -k 2>/dev/null || true' EXIT
else
  trap stop_desk EXIT
fi

# The lines of a log worth showing after a failure: errors and the programs'
# own lines, else its end.
show_log() {
  local name=$1 file=$2 lines
  [[ -s $file ]] || return 0
  lines=$(grep -E '\[(FAULT|ERROR)\]|^tessaline' "$file" | tail -8 || true)
  [[ -n $lines ]] || lines=$(tail -5 "$file")
  echo "--- $name ($file):" >&2
  echo "$lines" >&2
}

"${launcher[@]}" "$bin/tessaline-desk$exe" serve --log "$(native "$out/requests.jsonl")" \
  --pid-file "$(native "$out/desk.pid")" --out "$(native "$out")" \
  --on "joblist=23293:$(native "$job")" --on "details=59655:$(native "$job")" \
  </dev/null >/dev/null 2>"$out/desk.log" &
desk_pid=$!
for _ in $(seq 300); do
  [[ -s $out/desk.pid ]] && break
  if ! kill -0 "$desk_pid" 2>/dev/null; then
    show_log "desk log" "$out/desk.log"
    fail "tessaline-desk did not start (see its log above)"
  fi
  sleep 0.1
done
[[ -s $out/desk.pid ]] || fail "tessaline-desk did not start within 30 s; see $out/desk.log"

# In the script's quotes a backslash is written twice.
dump_path=$(native "$out")
dump_path=${dump_path//\\/\\\\}
cat >"$out/script.txt" <<SCRIPT
on-action-failure stop
pick "Show Job List Window"
messages 1 30s
tick
dump "$dump_path/new-document.json"
pick "Job Details / Export..."
messages 2 30s
tick
dump "$dump_path/document.json"
quit
SCRIPT
if ! run tessaline-host --script "$(native "$out/script.txt")" "$(native "$bin/$module")" \
  </dev/null >"$out/host.out" 2>"$out/host.log"; then
  show_log "host log" "$out/host.log"
  show_log "desk log" "$out/desk.log"
  reason=$(grep '^tessaline-host:' "$out/host.log" | tail -1 || true)
  fail "tessaline-host failed${reason:+: ${reason#tessaline-host: }}"
fi
# The desk records a request once it has read it to its end, which may be
# just after the host has ended: give it that moment before stopping it.
if compgen -G "$out/*.pdf" >/dev/null; then
  for _ in $(seq 100); do
    grep -q '"what":"exported"' "$out/requests.jsonl" 2>/dev/null && break
    sleep 0.1
  done
fi
stop_desk

pdfs=("$out"/*.pdf)
reports=("$out"/*.report)
previews=("$out"/document-doc*.svg)
exported=$(grep '"what":"exported"' "$out/requests.jsonl" | head -1 || true)
if ((${#pdfs[@]} == 0)); then
  show_log "host log" "$out/host.log"
  fail "no PDF was written (the job needs a trim size and an export path \"fs\"; see $out/host.log)"
fi
[[ -n $exported ]] || fail "the PDF was written but no \"exported\" request arrived; see $out/host.log"
pdf=${pdfs[0]}

# The "exported" request carries the job (flags 52) in base64 under "v".
jq -r .v <<<"$exported" | base64 -d >"$out/exported.job" ||
  fail "the \"exported\" request carries no job; see $out/requests.jsonl"
run tessaline job read --flags 52 "$(native "$out/exported.job")" >"$out/exported.json" ||
  fail "the exported job cannot be read; see $out/exported.job"

mm() { awk -v p="$1" 'BEGIN { printf "%.1f", p * 25.4 / 72 }'; }
# "new details TW,TH,BW,BH,YW,YH": the sizes the plug-in made the document for.
sizes=$(grep -o 'new details [0-9.,e+-]*' "$out/host.log" | head -1 | cut -d' ' -f3)
IFS=, read -r tw th bw bh yw yh <<<"$sizes"
version=$(pdfinfo "$pdf" | awk '/^PDF version/ { print $3 }')
page=$(pdfinfo "$pdf" | awk '/^Page size/ { print $3 " x " $5 }')
# The destinations exported: all of them when few, else a count and the first.
destinations=$(jq -r '[.groups[]?.destinations[]?.identifier] |
  if length <= 4 then join(", ")
  else "\(length) destinations: \(.[0:3] | join(", ")), ..." end' "$out/exported.json")
job_line=$(jq -r '"\(.jobId)  \"\(.sn)\" in \"\(.ln)\""' "$out/exported.json")

cat <<SUMMARY
Round trip done: $(grep -c '"what":' "$out/requests.jsonl") requests received by tessaline-desk.
  PDF               $pdf
  page-item report  ${reports[0]:-none}
  document preview  ${previews[0]:-none}
  host state dump   $out/document.json
  requests          $out/requests.jsonl (exported job: $out/exported.json)
  logs              $out/host.log, $out/desk.log

  job               $job_line
  trim size         $(mm "$tw") x $(mm "$th") mm
  bleed box         $(mm "$bw") x $(mm "$bh") mm (PDF page $page pt)
  type area         $(mm "$yw") x $(mm "$yh") mm
  PDF version       $version
  exported          $destinations
SUMMARY
