# Sourced by tools/multi-instance.sh and tools/bench/run-instances.sh: velmora-service instances
# over one throwaway PostgreSQL cluster behind nginx, on loopback. Everything lives in one work
# folder and goes, with every process started here, when the sourcing script exits.
#   instances_begin PREFIX      the work folder ($work) and the clean-up on exit
#   free_port                   a free loopback port
#   start_cluster               a cluster with an empty database; its connection string in $db
#   start_service NAME DB ARGS  an instance on a free port over DB; prints the port
#   upstream_block NAME FRONT PORT...   an nginx upstream of PORTs and the server on FRONT
#   start_nginx                 nginx with $work/nginx/nginx.conf, once it listens on its fronts
# The caller sets $here (the source folder) and $build (the build folder) first.

instances_begin() {
  work="$(mktemp -d "/tmp/$1.XXXXXX")"
  chmod 755 "$work"
  mkdir -p "$work/pids" "$work/nginx/logs"
  trap instances_cleanup EXIT
}

instances_cleanup() {
  local f p
  for f in "$work"/pids/*; do
    [ -e "$f" ] || continue
    p="$(cat "$f")"
    kill "$p" 2>/dev/null || true
  done
  for f in "$work"/pids/*; do
    [ -e "$f" ] || continue
    p="$(cat "$f")"
    for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  [ -d "$work/pg" ] && { bash "$here/tools/pgcluster.sh" stop "$work/pg" >/dev/null 2>&1 || true; }
  rm -rf "$work"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_cluster() {
  local base
  base="$(bash "$here/tools/pgcluster.sh" start "$work/pg")"
  psql "$base" -qc "CREATE DATABASE velmora"
  db="${base/dbname=postgres/dbname=velmora}"
}

# Started in the background of a command substitution, so its id goes to a file, not a variable.
start_service() {
  local name=$1 database=$2 port
  shift 2
  port="$(free_port)"
  # nginx, on this machine, names each client: its limits count that client, not nginx.
  "$build/bin/velmora-service" --port "$port" --db "$database" --trusted-proxy 127.0.0.1 "$@" \
    > "$work/out-$name" 2> "$work/log-$name" &
  echo $! > "$work/pids/$name"
  for _ in $(seq 1 200); do grep -q 'listening on' "$work/out-$name" 2>/dev/null && break; sleep 0.1; done
  grep -q 'listening on' "$work/out-$name" || { echo "$name did not start" >&2; cat "$work/log-$name" >&2; exit 1; }
  echo "$port"
}

upstream_block() {
  local name=$1 front=$2 p
  shift 2
  echo "  upstream $name {"
  for p in "$@"; do echo "    server 127.0.0.1:$p;"; done
  cat <<CONF
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$front;
    client_max_body_size 9m;
    location / {
      proxy_pass http://$name;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      # A request that failed on one instance before reaching it (refused, reset) goes to the
      # next; a POST that may have been handled is never sent twice.
      proxy_next_upstream error timeout;
    }
  }
CONF
}

# Waits for each front port given.
start_nginx() {
  local front
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  echo $! > "$work/pids/nginx"
  for front in "$@"; do
    for _ in $(seq 1 100); do
      (echo > "/dev/tcp/127.0.0.1/$front") 2>/dev/null && break
      sleep 0.1
    done
  done
}
