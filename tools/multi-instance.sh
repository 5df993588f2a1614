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
source "$here/tools/instances.sh"
instances_begin velmora-multi
trap 'exit 0' INT TERM

start_cluster
ports=()
for i in $(seq 1 "$instances"); do ports+=("$(start_service "instance$i" "$db" --db-pool "${DB_POOL:-16}")"); done

front="${PORT:-$(free_port)}"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
$(upstream_block velmora "$front" "${ports[@]}")
}
CONF
start_nginx "$front"
echo "velmora-service: $instances instances over $db behind nginx"
echo "listening on http://127.0.0.1:$front/api"
[ -n "${READY_FILE:-}" ] && echo "http://127.0.0.1:$front/api" > "$READY_FILE"
wait
