#!/usr/bin/env bash
# The round trip on one job through the three processes:
#   tessaline-desk serves the per-user pipe and answers "joblist" with the job
#   as new details (23293) and "details" with the job as an export reply
#   (59655), its PDF and report moved into the output folder;
#   tessaline-host runs the plug-in: "Show Job List Window", a tick (the new
#   document with its guides), "Job Details / Export...", a tick (the PDF, the
#   report and the "exported" request).
# Prints where everything is and a short summary. Stops every process it
# started.
#
# usage: scripts/roundtrip.sh BIN_DIR OUT_DIR [JOB_FILE]
set -euo pipefail
bin=$(cd "${1:?usage: roundtrip.sh BIN_DIR OUT_DIR [JOB_FILE]}" && pwd)
out=${2:?usage: roundtrip.sh BIN_DIR OUT_DIR [JOB_FILE]}
# The sample job: beside the script when installed, in examples/ of the source tree.
here=$(dirname "$0")
sample=$here/examples/sample-job.json
[[ -f $sample ]] || sample=$here/../examples/sample-job.json
job=$(realpath "${3:-$sample}")

rm -rf "$out"
mkdir -p "$out/run" "$out/config"
chmod 700 "$out/run"
out=$(cd "$out" && pwd)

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

"$bin/tessaline-desk" serve --log "$out/requests.jsonl" --pid-file "$out/desk.pid" \
  --out "$out" --on "joblist=23293:$job" --on "details=59655:$job" \
  </dev/null >/dev/null 2>"$out/desk.log" &
desk_pid=$!
for _ in $(seq 300); do
  [[ -s $out/desk.pid ]] && break
  kill -0 "$desk_pid" 2>/dev/null || { cat "$out/desk.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s $out/desk.pid ]] || { echo "roundtrip: tessaline-desk did not start" >&2; exit 1; }

cat >"$out/script.txt" <<SCRIPT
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
  echo "roundtrip: tessaline-host failed; its log:" >&2
  tail -20 "$out/host.log" >&2
  exit 1
fi
stop_desk

pdf=$(ls "$out"/*.pdf 2>/dev/null | head -1)
report=$(ls "$out"/*.report 2>/dev/null | head -1)
exported=$(grep '"what":"exported"' "$out/requests.jsonl" | head -1 || true)
if [[ -z $pdf || -z $exported ]]; then
  echo "roundtrip: no PDF or no \"exported\" request; see $out/host.log" >&2
  exit 1
fi
# The "exported" request carries the job (flags 52) in base64 under "v".
sed -e 's/.*"v":"\([^"]*\)".*/\1/' <<<"$exported" | base64 -d >"$out/exported.job"
"$bin/tessaline" job read --flags 52 "$out/exported.job" >"$out/exported.json"

field() { grep -o "\"$1\":\"[^\"]*\"" "$out/exported.json" | head -1 | cut -d'"' -f4; }
mm() { awk -v p="$1" 'BEGIN { printf "%.1f", p * 25.4 / 72 }'; }
# "new details TW,TH,BW,BH,YW,YH": the sizes the plug-in made the document for.
IFS=, read -r tw th bw bh yw yh < <(grep -o 'new details [0-9.,e+-]*' "$out/host.log" |
  head -1 | cut -d' ' -f3)
version=$(pdfinfo "$pdf" | awk '/^PDF version/ { print $3 }')
page=$(pdfinfo "$pdf" | awk '/^Page size/ { print $3 " x " $5 }')
destinations=$(grep -o '"identifier":"[^"]*"' "$out/exported.json" | cut -d'"' -f4 |
  paste -sd, - | sed 's/,/, /g')

cat <<SUMMARY
Round trip done: $(grep -c '"what":' "$out/requests.jsonl") requests received by tessaline-desk.
  PDF               $pdf
  page-item report  ${report:-none}
  document preview  $(ls "$out"/document-doc*.svg 2>/dev/null | head -1)
  host state dump   $out/document.json
  requests          $out/requests.jsonl (exported job: $out/exported.json)
  logs              $out/host.log, $out/desk.log

  job               $(field jobId)  "$(field sn)" in "$(field ln)"
  trim size         $(mm "$tw") x $(mm "$th") mm
  bleed box         $(mm "$bw") x $(mm "$bh") mm (PDF page $page pt)
  type area         $(mm "$yw") x $(mm "$yh") mm
  PDF version       $version
  exported          $destinations
SUMMARY
