#!/usr/bin/env bash
# Runs velmora-stats for a group whose match archive is a PostgreSQL database:
# a throwaway cluster in a temporary folder (initdb, a server on a unix socket
# there and nowhere else), the demo server of `make demo` with its two
# players, then one run over the group file (--players) that fetches both,
# one that backfills both, and the report of the group (--report), all with
# --archive. The cluster is stopped and its folder removed on every way out.
# No account, no network. `make demo-group` builds the programs and runs this.
#
# Optional environment:
#   VELMORA_BINARY       velmora-stats to run           (default: build/velmora-stats)
#   VELMORA_DEMO_SERVER  the demo server                (default: build/velmora-demo-server)
#   VELMORA_DEMO_DIR     working directory              (default: demo-group/ in the repository)
#   VELMORA_PG_BIN       PostgreSQL's programs          (default: /usr/lib/postgresql/15/bin)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${VELMORA_BINARY:-$repo/build/velmora-stats}
server=${VELMORA_DEMO_SERVER:-$repo/build/velmora-demo-server}
demo_dir=${VELMORA_DEMO_DIR:-$repo/demo-group}
pg_bin=${VELMORA_PG_BIN:-/usr/lib/postgresql/15/bin}
sample=$repo/data/demo
player='Kestrel#4820175'
friend='Wren#3305172'
cookie='demo-sso-cookie-0123456789abcdef'

for program in "$tool" "$server" "$pg_bin/initdb"; do
  if [ ! -x "$program" ]; then
    echo "demo-group: $program is missing; 'make demo-group' builds the tool and 'make test-deps' installs PostgreSQL" >&2
    exit 1
  fi
done
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
rm -rf "$demo_dir/stats"
rm -f "$demo_dir"/{cookie.txt,group.txt,demo-ca.pem,server.port,server.log}

# PostgreSQL refuses to run as root: the cluster then belongs to "nobody".
as_owner=()
cluster=$(mktemp -d "${TMPDIR:-/tmp}/velmora-group-XXXXXX")
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$cluster"
  as_owner=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi

server_pid=
cluster_started=
finish() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$cluster_started" ]; then
    "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$cluster"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "Starting a throwaway PostgreSQL cluster in $cluster"
"${as_owner[@]}" "$pg_bin/initdb" -D "$cluster/data" -A trust -N -E UTF8 --locale=C \
  -U velmora >"$demo_dir/initdb.log"
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w \
  -o "-k $cluster -c listen_addresses=" start >/dev/null
cluster_started=1
"$pg_bin/createdb" -h "$cluster" -U velmora group_history
archive="postgresql://velmora@/group_history?host=$cluster"

echo "Starting the demo server (log: $demo_dir/server.log)"
"$server" --data "$sample" --mappings "$repo/data/mappings" --cookie "$cookie" \
  --player "$player" --friend "$friend" --later-file "$demo_dir/a-week-later" \
  --ca-file "$demo_dir/demo-ca.pem" --port-file "$demo_dir/server.port" \
  >"$demo_dir/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  [ -s "$demo_dir/server.port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$demo_dir/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$demo_dir/server.port" ] || { echo "demo-group: no port from the demo server" >&2; exit 1; }
origin="https://127.0.0.1:$(cat "$demo_dir/server.port")"
export VELMORA_API_ORIGIN=$origin
export VELMORA_MAPPINGS_URL=$origin/mappings
export SSL_CERT_FILE=$demo_dir/demo-ca.pem
export VELMORA_BACKFILL_PAUSE_MS=${VELMORA_BACKFILL_PAUSE_MS:-100}

(umask 077 && printf '%s' "$cookie" >"$demo_dir/cookie.txt")
cat >"$demo_dir/group.txt" <<GROUP
# the demo's group
$player
$friend   # a friend
GROUP

cd "$demo_dir"
run() {
  echo
  echo "\$ velmora-stats $*"
  "$tool" "$@"
}
run --players group.txt --archive "$archive"
run --backfill --players group.txt --archive "$archive"
run --report --archive "$archive"

echo
echo "The group's history in SQL:"
"$pg_bin/psql" -h "$cluster" -U velmora -d group_history -c \
  "SELECT player, count(*) AS matches, round((sum(kills) / nullif(sum(deaths), 0))::numeric, 2) AS kd
   FROM matches GROUP BY player ORDER BY player"
echo "Open $demo_dir/stats/report.html in a browser for the group's page."
