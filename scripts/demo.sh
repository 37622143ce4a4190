#!/usr/bin/env bash
# Runs velmora-stats end to end against a local demo server that answers with
# the sample data of data/demo/ and eight weeks of made-up play behind it. The
# demo starts a week ago: the match archive begins with a backfill of the
# player's history as it was then. A week later (the script tells the server
# so) it archives a friend's history, fetches everything (-a) of the player,
# whose latest page no longer reaches the archive, so the fetch fills the gap
# since a week ago, and fetches the Warzone statistics and match history
# (--title wz, into stats/wz/, archived as a history of their own); then it
# beautifies (--clean), splits the match history (--split_matches) and makes
# the report of both players (--report).
# No account, no network. `make demo` builds the two programs and runs this script.
#
# Optional environment:
#   VELMORA_BINARY       velmora-stats to run           (default: build/velmora-stats)
#   VELMORA_DEMO_SERVER  the demo server                (default: build/velmora-demo-server)
#   VELMORA_DEMO_DIR     working directory of the demo  (default: demo/ in the repository);
#                        its stats/, cookie.txt and userInfo.json are replaced
#   VELMORA_BACKFILL_PAUSE_MS  pause between the backfill's pages (default here: 100,
#                        as the local server has no rate limit to respect)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${VELMORA_BINARY:-$repo/build/velmora-stats}
server=${VELMORA_DEMO_SERVER:-$repo/build/velmora-demo-server}
demo_dir=${VELMORA_DEMO_DIR:-$repo/demo}
sample=$repo/data/demo
player='Kestrel#4820175'
friend='Wren#3305172'
cookie='demo-sso-cookie-0123456789abcdef'

for program in "$tool" "$server"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; 'make demo' builds it" >&2
    exit 1
  fi
done
# The commands run inside the demo directory.
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")

mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
rm -rf "$demo_dir/stats"
rm -f "$demo_dir"/{cookie.txt,userInfo.json,demo-ca.pem,server.port,server.pid,server.log}
rm -f "$demo_dir/a-week-later"

# The server is stopped on every way out of this script: success, a failed
# command, Ctrl-C. (If the script is killed outright, the server notices that
# its parent is gone and ends too.)
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "Starting the demo server (log: $demo_dir/server.log)"
"$server" --data "$sample" --mappings "$repo/data/mappings" --cookie "$cookie" \
  --player "$player" --friend "$friend" --later-file "$demo_dir/a-week-later" \
  --ca-file "$demo_dir/demo-ca.pem" --port-file "$demo_dir/server.port" \
  >"$demo_dir/server.log" 2>&1 &
server_pid=$!
echo "$server_pid" >"$demo_dir/server.pid"

for _ in $(seq 300); do
  [ -s "$demo_dir/server.port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: the demo server did not start:" >&2
    cat "$demo_dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$demo_dir/server.port" ]; then
  echo "demo: the demo server did not report its port within 30 seconds" >&2
  exit 1
fi
origin="https://127.0.0.1:$(cat "$demo_dir/server.port")"

# The tool's test seams: where the API and the mapping documents are, and
# which certificate authority to trust (the server's own, made at its start).
export VELMORA_API_ORIGIN=$origin
export VELMORA_MAPPINGS_URL=$origin/mappings
export SSL_CERT_FILE=$demo_dir/demo-ca.pem
export VELMORA_BACKFILL_PAUSE_MS=${VELMORA_BACKFILL_PAUSE_MS:-100}

# What a player prepares once: the cookie (the tool would ask for it and keep
# it here) and userInfo.json for the account data.
(umask 077 && printf '%s' "$cookie" >"$demo_dir/cookie.txt")
cp "$sample/userInfo.json" "$demo_dir/userInfo.json"

cd "$demo_dir"
run() {
  echo
  echo "\$ velmora-stats $*"
  "$tool" "$@"
}
echo
echo "# A week ago: the archive begins with $player's history as it was then."
run --backfill -p "$player"

# The server answers as of today from now on.
touch "$demo_dir/a-week-later"
echo
echo "# Today, a week later: a friend's history, then everything of $player,"
echo "# whose latest page no longer reaches back to the archived matches."
run -p "$friend"
run --backfill -p "$friend"
run -a -p "$player"
run --title wz -p "$player"
run --clean
run --split_matches
run --report

stop_server

echo
echo "Results are in $demo_dir/stats:"
for file in stats/*.json; do
  printf '  %-28s %8s bytes\n' "${file#stats/}" "$(wc -c <"$file")"
done
for file in stats/wz/*.json; do
  printf '  %-28s %8s bytes, Warzone\n' "${file#stats/}" "$(wc -c <"$file")"
done
echo "  matches/                     $(find stats/matches -name '*.json' | wc -l) files, one per match"
printf '  %-28s %8s bytes, the match archive\n' history.sqlite "$(wc -c <stats/history.sqlite)"
printf '  %-28s %8s bytes, charts of the archive\n' report.html "$(wc -c <stats/report.html)"
printf '  %-28s %8s bytes, every archived match\n' matches.csv "$(wc -c <stats/matches.csv)"
echo
echo "Open $demo_dir/stats/report.html in a browser for the charts and"
echo "$demo_dir/stats/stats.json for the beautified statistics, or run the tool"
echo "yourself there: cd $demo_dir && $tool --help"
