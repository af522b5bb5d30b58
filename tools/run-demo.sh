#!/usr/bin/env bash
# The demo: packs demo/, prepares a signed update of one script bundle, starts the local servers (game,
# chat, and HTTP for the update), waits for their ready lines, runs the client on the packed content
# (which installs the update, writes pictures of the fog tour to build/demo-pictures/, then plays the
# UI tour with the touches and typing of demo/input/ui-demo.txt and pictures it too), runs it again
# (which runs the updated script), and stops the servers.
# Usage: tools/run-demo.sh VASKOR_BINARY [FRAMES]
set -euo pipefail
vaskor=$1
frames=${2:-540}
content=build/demo-content
update=build/demo-update
data=build/demo-data
"$vaskor" pack demo "$content"

# The update: game/Greeter.lua changed, packed, its bundle zipped under Resources/ and signed.
rm -rf "$update" "$data"
mkdir -p "$update/src" "$update/stage/Resources/lua" "$update/www"
cp -r demo/. "$update/src/"
sed -i 's/local Greeter = {}/local Greeter = { updated = true }/; s/"hello, "/"hello again, "/' "$update/src/lua/game/Greeter.lua"
"$vaskor" pack "$update/src" "$update/content" >/dev/null
cp "$update/content/AssetBundles/Android/lua/lua_game" "$update/stage/Resources/lua/"
(cd "$update/stage" && zip -q -r ../www/update.zip .)
key=$("$vaskor" keygen "$update/demo" | sed -n 's/^update\.publicKey=//p')
"$vaskor" sign "$update/demo.pem" "$update/www/update.zip"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The servers stop by themselves after the client's runs would have ended.
"$vaskor" serve --seconds 45 --http-root "$update/www" --http-port 6688 >"$log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
    grep -q "^http server listening" "$log" && break
    kill -0 "$server" 2>/dev/null || { cat "$log" >&2; echo "run-demo: the servers did not start" >&2; exit 1; }
    sleep 0.1
done
grep -q "^http server listening" "$log" || { echo "run-demo: the servers did not report ready in 10 s" >&2; kill "$server"; exit 1; }
cat "$log"

status=0
settings=(--data-dir "$data" --set "update.publicKey=\"$key\"" --set servers.webHost=127.0.0.1)
# Pictures of the fog tour: what the main camera sees early, half way and near the end; then of the
# UI tour (from frame 300): the scroll view coasting, and the view once everything was touched.
pictures=build/demo-pictures
mkdir -p "$pictures"
captures=()
for frame in 60 150 290; do
    ((frame < frames)) && captures+=(--capture "$frame:$pictures/fog-$frame.png")
done
for frame in 420 520; do
    ((frame < frames)) && captures+=(--capture "$frame:$pictures/ui-$frame.png")
done
"$vaskor" run "$content" --frames "$frames" --input demo/input/ui-demo.txt "${settings[@]}" "${captures[@]}" ||
    status=$?
if ((status == 0)); then
    echo "== the next start"
    "$vaskor" run "$content" --frames 30 "${settings[@]}" || status=$?
fi
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
grep "^servers stopped" "$log" || true
exit $status
