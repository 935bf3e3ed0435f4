#!/usr/bin/env bash
# zocap live run under wine, its page fetched from Linux as a browser would:
# the page and its script behind the token, strangers refused, nothing
# served on the machine's other addresses, and the event stream carrying the
# scanner, each frame and each print to the end of the session.
# Usage: page-from-linux.sh WORK_DIR SCENARIO TOOL PLUGIN SCANNER_LIB -- RUNNER...
set -euo pipefail
work=$1 scenario=$2 tool=$3 plugin=$4 scanner=$5
shift 5
[ "${1:-}" = "--" ] && shift
rm -rf "$work"
mkdir -p "$work"

ZOCAP_EMULATOR_SCENARIO=$scenario "$@" "$tool" live --touches 4 --timeout 90 --out "Z:$work/captures" \
  --plugin "Z:$plugin" --scanner-lib "Z:$scanner" > "$work/tool.txt" 2>&1 &
tool_pid=$!
trap 'kill "$tool_pid" 2> /dev/null || true' EXIT

address=
for _ in $(seq 600); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/tool.txt" | head -n 1 || true)
  [ -n "$address" ] && break
  if ! kill -0 "$tool_pid" 2> /dev/null; then break; fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "zocap live printed no page address:" >&2
  cat "$work/tool.txt" >&2
  exit 1
fi
port=${address#http://127.0.0.1:}
port=${port%%/*}

failed=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "$3: $1, expected $2" >&2
    failed=1
  fi
}
status() { curl -s -o /dev/null -m 10 -w '%{http_code}' "$@" || true; }

# The stream first, so that it sees every event from the scanner's arrival.
curl -sN -m 80 "${address}events" > "$work/events.txt" &
events_pid=$!

expect "$(status "$address")" 200 "the page"
expect "$(status "http://127.0.0.1:$port/")" 404 "no token"
expect "$(status "http://127.0.0.1:$port/0123456789abcdef0123456789abcdef/")" 404 "another token"
expect "$(status -H 'Host: attacker.example' "$address")" 403 "another Host"
if ! curl -s -m 10 "${address}page.js" | grep -q "new EventSource('events')"; then
  echo "the page's script was not served" >&2
  failed=1
fi
# 127.0.0.2 is this machine too: a server on every address would answer.
for other in 127.0.0.2 $(hostname -I 2> /dev/null || true); do
  case $other in *:*) url="http://[$other]:$port/" ;; *) url="http://$other:$port/" ;; esac
  expect "$(status "$url")" 000 "served on $other"
done

wait "$events_pid" || true
tool_status=0
wait "$tool_pid" || tool_status=$?
trap - EXIT
expect "$tool_status" 0 "zocap live's exit status"

events=$work/events.txt
grep -q '"type":"scanner","plugged":true,"sensor":"FutrLIVE0001","model":"FS88","serial":"LIVE0001"' "$events" ||
  { echo "no scanner on the stream" >&2; failed=1; }
expect "$(grep -c '^data: {"type":"frame","number":[0-9]*,"image":"data:image/png;base64,' "$events")" \
  "$(grep -c '^data: {"type":"frame"' "$events")" "frames with their image"
frames=$(grep -c '^data: {"type":"frame"' "$events" || true)
[ "$frames" -ge 5 ] || { echo "only $frames frames on the stream" >&2; failed=1; }
expect "$(grep -c '^data: {"type":"print"' "$events")" 4 "prints on the stream"
grep -q '^data: {"type":"ended","text":"captured 4 touches' "$events" || { echo "no end on the stream" >&2; failed=1; }

if [ "$failed" -ne 0 ]; then
  echo "--- zocap live:" >&2
  cat "$work/tool.txt" >&2
  exit 1
fi
echo "page fetched from Linux at $address: $frames frames, 4 prints, the end"
