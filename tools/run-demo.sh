#!/usr/bin/env bash
# The demo: packs demo/, starts the local servers, waits for their ready line, runs the client on the
# packed content, and stops the servers. Usage: tools/run-demo.sh VASKOR_BINARY [FRAMES]
set -euo pipefail
vaskor=$1
frames=${2:-300}
content=build/demo-content
"$vaskor" pack demo "$content"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The servers stop by themselves after the client's run would have ended.
"$vaskor" serve --seconds 30 >"$log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
    grep -q "^chat server listening" "$log" && break
    kill -0 "$server" 2>/dev/null || { cat "$log" >&2; echo "run-demo: the servers did not start" >&2; exit 1; }
    sleep 0.1
done
grep -q "^chat server listening" "$log" || { echo "run-demo: the servers did not report ready in 10 s" >&2; kill "$server"; exit 1; }
cat "$log"

status=0
"$vaskor" run "$content" --frames "$frames" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
grep "^servers stopped" "$log" || true
exit $status
