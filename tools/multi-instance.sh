#!/usr/bin/env bash
# Several velmora-service instances over one PostgreSQL database behind nginx, on loopback, for
# trying the layout: a throwaway cluster (tools/pgcluster.sh), INSTANCES services (default 2) on
# free ports, and nginx with one upstream block in front of them. Prints the API address, then
# runs until Ctrl-C (or SIGTERM) and removes everything it made.
#   tools/multi-instance.sh [build-folder]          INSTANCES=N  PORT=P (nginx, default a free one)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
instances="${INSTANCES:-2}"
work="$(mktemp -d /tmp/velmora-multi.XXXXXX)"
chmod 755 "$work"
pids=()
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  bash "$here/tools/pgcluster.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

base="$(bash "$here/tools/pgcluster.sh" start "$work/pg")"
psql "$base" -qc "CREATE DATABASE velmora"
db="${base/dbname=postgres/dbname=velmora}"

upstream=""
for i in $(seq 1 "$instances"); do
  port="$(free_port)"
  "$build/bin/velmora-service" --port "$port" --db "$db" --db-pool "${DB_POOL:-16}" \
    > "$work/out$i" 2> "$work/service$i.log" &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q 'listening on' "$work/out$i" 2>/dev/null && break; sleep 0.1; done
  grep -q 'listening on' "$work/out$i" || { echo "instance $i did not start" >&2; cat "$work/service$i.log" >&2; exit 1; }
  upstream+="    server 127.0.0.1:$port;"$'\n'
done

front="${PORT:-$(free_port)}"
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  upstream velmora {
$upstream    keepalive 64;
  }
  server {
    listen 127.0.0.1:$front;
    client_max_body_size 9m;
    location / {
      proxy_pass http://velmora;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For \$remote_addr;
      # A request that failed on one instance before reaching it (refused, reset) goes to the
      # next; a POST that may have been handled is never sent twice.
      proxy_next_upstream error timeout;
    }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 1 100); do
  (echo > "/dev/tcp/127.0.0.1/$front") 2>/dev/null && break
  sleep 0.1
done
echo "velmora-service: $instances instances over $db behind nginx"
echo "listening on http://127.0.0.1:$front/api"
[ -n "${READY_FILE:-}" ] && echo "http://127.0.0.1:$front/api" > "$READY_FILE"
wait
