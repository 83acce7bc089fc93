#!/usr/bin/env bash
# The soak run: the demo game headless for MINUTES (default 10) with the game server sending a
# chat line every 16 ms, the soak churn (soak.ts: archives loaded, released and loaded again,
# click sounds) and the demo's own music. The host's memory (VmRSS) and open file descriptors
# are sampled from /proc once a minute. It fails when, after the first minute, RSS grew by
# more than 5% or the open descriptors grew at all, or when the churn or the chat stopped.
# Writes the figures to docs/bench-soak.md and to the soak section of docs/bench.md.
#   tools/soak/soak.sh BUILD_DIR [MINUTES]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$1" && pwd)
MINUTES=${2:-10}
RSS_GROWTH_PERCENT=5
FD_GROWTH=0
if [ "$MINUTES" -lt 2 ]; then echo "soak: at least 2 minutes (the first is the baseline)"; exit 2; fi

HOST=$BUILD/src/app/zarvo-host
PACK=$BUILD/tools/pack/zarvo-pack
SERVER=$BUILD/demo/server/zarvo-demo-server
OUT=$ROOT/build/soak
PORT_CONTENT=${SOAK_PORT_BASE:-8720}
PORT_WEB=$((PORT_CONTENT + 1))
PORT_GAME=$((PORT_CONTENT + 2))
PORT_REPORTS=$((PORT_CONTENT + 3))

rm -rf "$OUT"
mkdir -p "$OUT/logs" "$OUT/data"

# The built-in assets as pack_demo makes them.
cp -r "$ROOT/demo/builtin" "$OUT/builtin"
cp -r "$BUILD/builtin/." "$OUT/builtin/"
if [ -f "$ROOT/node_modules/gsap/dist/gsap.min.js" ]; then
  mkdir -p "$OUT/builtin/js"
  cp "$ROOT/node_modules/gsap/dist/gsap.min.js" "$OUT/builtin/js/gsap.js"
fi

# The content: the demo's, its game servers on the soak's ports, the soak archives, the churn.
cp -r "$ROOT/demo/content" "$OUT/src"
cp -r "$ROOT/demo/game" "$OUT/game"
cat > "$OUT/src/config/demo.json" <<JSON
{
  "title": "Zarvo demo",
  "servers": [{ "name": "local", "host": "127.0.0.1", "port": $PORT_GAME }],
  "web": "http://127.0.0.1:$PORT_WEB/"
}
JSON
mkdir -p "$OUT/src/res/txt/soak" "$OUT/src/res/img/soak"
for i in 0 1 2 3 4 5 6 7; do
  yes "soak text $i" | head -c $((20000 + i * 5000)) > "$OUT/src/res/txt/soak/t$i.txt" || true
done
for i in 0 1 2 3; do cp "$ROOT/demo/content/res/img/logo.png" "$OUT/src/res/img/soak/i$i.png"; done
cat "$ROOT/tools/soak/soak.ts" >> "$OUT/game/src/lander.ts"
"$HOST" --emit-dts "$OUT/zarvo.d.ts" > "$OUT/logs/dts.out" 2>&1
"$PACK" content "$OUT/src" -o "$OUT/content" --version soak --scripts "$OUT/game" \
  --types "$OUT/zarvo.d.ts" --tsc "$ROOT/node_modules/typescript/bin/tsc" --ui "$OUT/game/ui" \
  > "$OUT/logs/pack.out" 2>&1 || { cat "$OUT/logs/pack.out"; exit 1; }

PIDS=()
stop_all() {
  for pid in ${PIDS[@]+"${PIDS[@]}"}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${PIDS[@]+"${PIDS[@]}"}; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
}
trap stop_all EXIT
"$PACK" serve "$OUT/content" --port "$PORT_CONTENT" > "$OUT/logs/serve.log" 2>&1 & PIDS+=($!)
"$SERVER" game --port "$PORT_GAME" --http-port "$PORT_WEB" --chat-every 0.016 > "$OUT/logs/game.log" 2>&1 & PIDS+=($!)
"$SERVER" reports --port "$PORT_REPORTS" > "$OUT/logs/reports.log" 2>&1 & PIDS+=($!)
sleep 0.5

"$HOST" --headless --assets "$OUT/builtin" --data "$OUT/data" --cdn "http://127.0.0.1:$PORT_CONTENT/res/" \
  --log-url "http://127.0.0.1:$PORT_REPORTS/report" --seconds $((MINUTES * 60 + 10)) \
  --log-file "$OUT/logs/host.log" > "$OUT/logs/host.out" 2>&1 &
HOST_PID=$!
PIDS+=("$HOST_PID")

# The fewest open descriptors in five looks a tenth of a second apart: a file the loaders have
# open for a moment is not a leak.
fds() {
  local least=1000000 n
  for _ in 1 2 3 4 5; do
    n=$(ls "/proc/$HOST_PID/fd" 2>/dev/null | wc -l)
    if [ "$n" -lt "$least" ]; then least=$n; fi
    sleep 0.1
  done
  echo "$least"
}
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$HOST_PID/status" 2>/dev/null || echo 0; }

SAMPLES=()
echo "soak: $MINUTES minutes, zarvo-host pid $HOST_PID; one sample a minute"
for ((m = 1; m <= MINUTES; m++)); do
  sleep 60
  if ! kill -0 "$HOST_PID" 2>/dev/null; then echo "soak: zarvo-host ended early"; wait "$HOST_PID" || true; exit 1; fi
  r=$(rss); f=$(fds)
  chats=$(grep -c '^\[Log\] chat: ' "$OUT/logs/host.log" || true)
  churn=$({ grep '^\[Log\] soak: ' "$OUT/logs/host.log" || true; } | tail -1 | sed 's/^\[Log\] soak: //')
  SAMPLES+=("$m|$r|$f|$chats|$churn")
  echo "soak: minute $m: RSS $r kB, $f open descriptors, $chats chat lines; $churn"
done
rc=0
wait "$HOST_PID" || rc=$?
PIDS=("${PIDS[@]:0:3}")
trap - EXIT
stop_all

IFS='|' read -r _ base_rss base_fds _ _ <<< "${SAMPLES[0]}"
IFS='|' read -r _ last_rss last_fds last_chats last_churn <<< "${SAMPLES[-1]}"
max_rss=$base_rss; max_fds=$base_fds
for s in "${SAMPLES[@]}"; do
  IFS='|' read -r _ r f _ _ <<< "$s"
  if [ "$r" -gt "$max_rss" ]; then max_rss=$r; fi
  if [ "$f" -gt "$max_fds" ]; then max_fds=$f; fi
done
growth=$(awk -v a="$base_rss" -v b="$max_rss" 'BEGIN { printf "%.2f", (b - a) * 100 / a }')
verdict=flat
why=()
if awk -v g="$growth" -v l="$RSS_GROWTH_PERCENT" 'BEGIN { exit !(g > l) }'; then why+=("RSS grew ${growth}% (bound ${RSS_GROWTH_PERCENT}%)"); fi
if [ $((max_fds - base_fds)) -gt "$FD_GROWTH" ]; then why+=("open descriptors grew from $base_fds to $max_fds"); fi
if [ "$rc" -ne 0 ]; then why+=("zarvo-host exited with $rc"); fi
first_chats=$(echo "${SAMPLES[0]}" | cut -d'|' -f4)
if [ "$last_chats" -le "$first_chats" ]; then why+=("no chat lines arrived after the first minute"); fi
case $last_churn in *" 0 releases"*|"") why+=("the churn released nothing") ;; esac
case $last_churn in *" 0 failures"*) ;; *) why+=("loads failed: $last_churn") ;; esac
if [ ${#why[@]} -gt 0 ]; then verdict="NOT flat: $(IFS='; '; echo "${why[*]}")"; fi

{
  echo "<!-- soak -->"
  echo "## Soak"
  echo
  echo "Measured by \`./run soak $MINUTES\` on $(date -u +%Y-%m-%d), $(nproc) cores ($(uname -m)): the demo game"
  echo "headless for $MINUTES minutes, the game server sending a chat line every 16 ms, the soak churn"
  echo "(12 archives loaded with a one-second clear time and released, every 2.5 s; a click sound"
  echo "each round; the demo's music). Sampled from /proc once a minute. Bound: after the first"
  echo "minute, RSS may grow by at most ${RSS_GROWTH_PERCENT}% and open descriptors not at all."
  echo
  echo "| minute | RSS (kB) | open descriptors | chat lines so far | churn so far |"
  echo "|---|---|---|---|---|"
  for s in "${SAMPLES[@]}"; do
    IFS='|' read -r m r f c ch <<< "$s"
    echo "| $m | $r | $f | $c | ${ch:-none yet} |"
  done
  echo
  echo "Largest RSS after the first minute: ${growth}% above it; open descriptors: $base_fds, at most $max_fds."
  echo "Result: $verdict."
  echo "<!-- /soak -->"
} > "$ROOT/docs/bench-soak.md"

# docs/bench.md: its soak section replaced (./run bench writes the rest and appends this file).
if [ -f "$ROOT/docs/bench.md" ]; then
  awk '/^<!-- soak -->$/ {skip = 1} !skip {print} /^<!-- \/soak -->$/ {skip = 0}' "$ROOT/docs/bench.md" \
    | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$OUT/bench.md"
  { cat "$OUT/bench.md"; echo; cat "$ROOT/docs/bench-soak.md"; } > "$ROOT/docs/bench.md"
else
  cp "$ROOT/docs/bench-soak.md" "$ROOT/docs/bench.md"
fi
echo "soak: $verdict (written to docs/bench-soak.md and docs/bench.md)"
[ ${#why[@]} -eq 0 ]
