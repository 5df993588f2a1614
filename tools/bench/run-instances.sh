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
source "$here/tools/instances.sh"
instances_begin velmora-bench

mkdir -p "$work/static/down"
head -c 600 /dev/zero | tr '\0' 'x' > "$work/static/down/bench.txt"
start_cluster
ports=()
for i in 1 2 3 4; do ports+=("$(start_service "pg$i" "$db" --static "$work/static")"); done
lite="$(start_service sqlite "$work/service.db" --static "$work/static")"

# One nginx, four fronts: 1, 2 and 4 PostgreSQL instances, and the SQLite one.
front1="$(free_port)"; front2="$(free_port)"; front4="$(free_port)"; frontl="$(free_port)"
{
  echo "worker_processes 4; pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log warn; daemon off;"
  echo "events { worker_connections 4096; }"
  echo "http {"
  echo "  access_log off;"
  upstream_block one "$front1" "${ports[0]}"
  upstream_block two "$front2" "${ports[0]}" "${ports[1]}"
  upstream_block four "$front4" "${ports[@]}"
  upstream_block lite "$frontl" "$lite"
  echo "}"
} > "$work/nginx/nginx.conf"
start_nginx "$front1" "$front2" "$front4" "$frontl"

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); clients and nginx run on the same machine"
echo "== PostgreSQL: the suite through 4 instances, then the large list through 2 and 1"
"$build/bin/service_bench" --suite --url "http://127.0.0.1:$front4/api" --static-path /down/bench.txt \
  --clients "$clients" --seconds "$seconds" --also "http://127.0.0.1:$front2/api" --also "http://127.0.0.1:$front1/api" || true
echo "== SQLite: the suite through its one instance"
"$build/bin/service_bench" --suite --url "http://127.0.0.1:$frontl/api" --static-path /down/bench.txt \
  --clients "$clients" --seconds "$seconds" || true
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
