#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and trials, on loopback at a free port.
#   pgcluster.sh start DIR   makes the cluster in DIR/data and starts it; writes the connection
#                            string of its maintenance database to DIR/conninfo
#   pgcluster.sh stop DIR    stops it and removes DIR
# The server refuses to run as root: as root the cluster belongs to the user "velmora-pg" (made
# when missing), and DIR is handed over to it.
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
[ -x "$bin/initdb" ] || bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u velmora-pg -- "$@"; else "$@"; fi
}

case "$action" in
start)
  # What an interrupted run left behind goes first.
  [ -d "$dir" ] && "$0" stop "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ "$(id -u)" -eq 0 ]; then
    id velmora-pg >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin velmora-pg
    chown velmora-pg "$dir"
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_owner "$bin/initdb" -D "$dir/data" -U velmora --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  # A throwaway cluster: speed over durability; enough connections for several instances' pools.
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = ''
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 256MB
CONF
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
  echo "host=127.0.0.1 port=$port user=velmora dbname=postgres" >"$dir/conninfo"
  cat "$dir/conninfo"
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
