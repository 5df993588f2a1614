#!/usr/bin/env bash
# getDanfpage on 100,000 documents through 1, 2 and 4 velmora-service instances over one
# PostgreSQL database behind nginx, in one run with the same clients, and the same suite on one
# instance over SQLite (also behind nginx) beside it. A throwaway cluster (tools/pgcluster.sh);
# everything is removed at the end. CLIENTS (32) and SECONDS_EACH (10) as in run-suite.sh.
#   tools/bench/run-instances.sh [build-folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
clients="${CLIENTS:-32}"
seconds="${SECONDS_EACH:-10}"
work="$(mktemp -d /tmp/velmora-bench.XXXXXX)"
chmod 755 "$work"
pids=()
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  bash "$here/tools/pgcluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/static/down"
head -c 600 /dev/zero | tr '\0' 'x' > "$work/static/down/bench.txt"
base="$(bash "$here/tools/pgcluster.sh" start "$work/pg")"
psql "$base" -qc "CREATE DATABASE velmora"
db="${base/dbname=postgres/dbname=velmora}"

start_service() {  # name, --db value; prints the port
  local port; port="$(free_port)"
  "$build/bin/velmora-service" --port "$port" --db "$2" --static "$work/static" > "$work/out-$1" 2> "$work/log-$1" &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q 'listening on' "$work/out-$1" 2>/dev/null && break; sleep 0.1; done
  grep -q 'listening on' "$work/out-$1" || { echo "$1 did not start" >&2; cat "$work/log-$1" >&2; exit 1; }
  echo "$port"
}
ports=()
for i in 1 2 3 4; do ports+=("$(start_service "pg$i" "$db")"); done
lite="$(start_service sqlite "$work/service.db")"

# One nginx, four fronts: 1, 2 and 4 PostgreSQL instances, and the SQLite one.
servers() { for p in "$@"; do echo "    server 127.0.0.1:$p;"; done; }
front1="$(free_port)"; front2="$(free_port)"; front4="$(free_port)"; frontl="$(free_port)"
block() {  # upstream name, front port, backend ports...
  local name=$1 front=$2; shift 2
  cat <<CONF
  upstream $name {
$(servers "$@")
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$front;
    client_max_body_size 9m;
    location / { proxy_pass http://$name; proxy_http_version 1.1; proxy_set_header Connection ""; proxy_next_upstream error timeout; }
  }
CONF
}
mkdir -p "$work/nginx/logs"
{
  echo "worker_processes 4; pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log warn; daemon off;"
  echo "events { worker_connections 4096; }"
  echo "http {"
  echo "  access_log off;"
  block one "$front1" "${ports[0]}"
  block two "$front2" "${ports[0]}" "${ports[1]}"
  block four "$front4" "${ports[@]}"
  block lite "$frontl" "$lite"
  echo "}"
} > "$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
sleep 1

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); clients and nginx run on the same machine"
echo "== PostgreSQL: the suite through 4 instances, then the large list through 2 and 1"
"$build/bin/service_bench" --suite --url "http://127.0.0.1:$front4/api" --static-path /down/bench.txt \
  --clients "$clients" --seconds "$seconds" --also "http://127.0.0.1:$front2/api" --also "http://127.0.0.1:$front1/api" || true
echo "== SQLite: the suite through its one instance"
"$build/bin/service_bench" --suite --url "http://127.0.0.1:$frontl/api" --static-path /down/bench.txt \
  --clients "$clients" --seconds "$seconds" || true
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
