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
# OUT_DIR is replaced as a whole, so it must be new, empty, or the folder of an
# earlier round trip (which leaves the marker file .tessaline-roundtrip in it);
# anything else is refused and left untouched.
set -euo pipefail
shopt -s nullglob

usage="usage: roundtrip.sh BIN_DIR OUT_DIR [JOB_FILE]
  BIN_DIR   the folder with tessaline-host, tessaline-desk, tessaline and TSIllustrator.so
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
for program in tessaline-host tessaline-desk tessaline TSIllustrator.so; do
  [[ -e $bin/$program ]] || fail "$program is not in $bin (build it first)"
done
for tool in jq pdfinfo; do
  command -v "$tool" >/dev/null || fail "$tool is needed (Debian: apt-get install ${tool/pdfinfo/poppler-utils})"
done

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

# The job is checked before anything starts: a job that cannot be used fails
# here, naming the file and every problem.
if ! check=$("$bin/tessaline" job write "$job" 2>&1 >/dev/null); then
  echo "$check" >&2
  fail "the job $job cannot be used (see above)"
fi
[[ -z $check ]] || echo "$check" >&2  # warnings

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
    kill "$desk_pid" 2>/dev/null || true
    wait "$desk_pid" 2>/dev/null || true
  fi
}
trap stop_desk EXIT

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

"$bin/tessaline-desk" serve --log "$out/requests.jsonl" --pid-file "$out/desk.pid" \
  --out "$out" --on "joblist=23293:$job" --on "details=59655:$job" \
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

cat >"$out/script.txt" <<SCRIPT
on-action-failure stop
pick "Show Job List Window"
messages 1 30s
tick
dump "$out/new-document.json"
pick "Job Details / Export..."
messages 2 30s
tick
dump "$out/document.json"
quit
SCRIPT
if ! "$bin/tessaline-host" --script "$out/script.txt" "$bin/TSIllustrator.so" \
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
"$bin/tessaline" job read --flags 52 "$out/exported.job" >"$out/exported.json" ||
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
