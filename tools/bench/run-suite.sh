#!/usr/bin/env bash
# One load run of velmora-service as a tester would make it: a fresh database and static folder,
# then `service_bench --suite` (a static file, Wmoban.getlist, Wdanone.getDanfpage on 1,000 and on
# 100,000 documents, 32 keep-alive clients unless CLIENTS says otherwise), and a table of the
# goals met. Takes about 80 s (filling 101,000 documents, then 10 s a measure, SECONDS_EACH).
# The service's request log goes to a file, as it would on a server.
#   tools/bench/run-suite.sh [build-folder]        (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
clients="${CLIENTS:-32}"
seconds="${SECONDS_EACH:-10}"
work="$(mktemp -d)"
svc_pid=""
cleanup() {
  if [ -n "$svc_pid" ]; then kill "$svc_pid" 2>/dev/null || true; wait "$svc_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/static/down"
head -c 600 /dev/zero | tr '\0' 'x' > "$work/static/down/bench.txt"
"$build/bin/velmora-service" --port 0 --db "$work/service.db" --static "$work/static" > "$work/out" 2> "$work/service.log" &
svc_pid=$!
for _ in $(seq 1 200); do
  grep -q 'listening on' "$work/out" 2>/dev/null && break
  sleep 0.1
done
url="$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")"
[ -n "$url" ] || { echo "service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
echo "service $url, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$build/bin/service_bench" --suite --url "$url" --static-path /down/bench.txt --clients "$clients" --seconds "$seconds" || status=$?
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg) (the clients run on the same machine)"
if grep -v '^s=' "$work/service.log" | grep -q .; then
  echo "service errors:"; grep -v '^s=' "$work/service.log" | head -20
fi
exit "$status"
