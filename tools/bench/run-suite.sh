#!/usr/bin/env bash
# One load run of velmora-service as a tester would make it: a fresh database and static folder,
# nginx serving the same small file on another port, then `service_bench --suite`: ROUNDS rounds
# (3 unless said) of nginx, the service's static file, Wmoban.getlist and Wdanone.getDanfpage on
# 1,000 and on 100,000 documents, 32 keep-alive clients unless CLIENTS says otherwise, each round's
# ratios against nginx and the goals on their medians. Takes about 4 minutes (filling 101,000
# documents, then 10 s a measure, SECONDS_EACH). A round takes each measure in TURNS stretches (5
# unless said), each measure's in turn with the others', so that a change in what the rest of a
# shared machine does falls on nginx and on the service alike. Both get their requests from the
# same client code, each request in one write. The service's request log goes to a file, as it
# would on a server. Without nginx (tools/setup.sh installs it) the service's own static file is
# the reference. Each measure also prints the CPU time per request of the server measured (service,
# or nginx with its workers) and of the clients, figures a busy machine changes little.
# BENCH_DB=FILE keeps the database in FILE, so that a later run with the same FILE skips the filling.
#   tools/bench/run-suite.sh [build-folder]        (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
clients="${CLIENTS:-32}"
seconds="${SECONDS_EACH:-10}"
rounds="${ROUNDS:-3}"
turns="${TURNS:-5}"
work="$(mktemp -d)"
svc_pid=""
nginx_pid=""
cleanup() {
  for p in "$svc_pid" "$nginx_pid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/static/down" "$work/nginx"
head -c 600 /dev/zero | tr '\0' 'x' > "$work/static/down/bench.txt"
# nginx's workers may run as another user: they must be able to read the file.
chmod 755 "$work" "$work/static" "$work/static/down"
chmod 644 "$work/static/down/bench.txt"
"$build/bin/velmora-service" --port 0 --db "${BENCH_DB:-$work/service.db}" --static "$work/static" > "$work/out" 2> "$work/service.log" &
svc_pid=$!
for _ in $(seq 1 200); do
  grep -q 'listening on' "$work/out" 2>/dev/null && break
  sleep 0.1
done
url="$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")"
[ -n "$url" ] || { echo "service did not start" >&2; cat "$work/service.log" >&2; exit 1; }

compare=()
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
if [ -x "$nginx_bin" ]; then
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$port;
    root $work/static;
  }
}
CONF
  "$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
  done
  compare=(--compare-url "http://127.0.0.1:$port/down/bench.txt" --reference-pid "$nginx_pid")
  echo "nginx $("$nginx_bin" -v 2>&1 | sed 's/.*: //') on port $port, worker_processes auto"
fi
echo "service $url, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$build/bin/service_bench" --suite --url "$url" --static-path /down/bench.txt --clients "$clients" --seconds "$seconds" \
  --rounds "$rounds" --turns "$turns" --service-pid "$svc_pid" "${compare[@]}" || status=$?
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg) (the clients run on the same machine)"
if grep -v '^s=' "$work/service.log" | grep -q .; then
  echo "service errors:"; grep -v '^s=' "$work/service.log" | head -20
fi
exit "$status"
