#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and trials, on loopback at a free port.
#   pgcluster.sh start DIR   makes the cluster in DIR/data and starts it; writes the connection
#                            string of its maintenance database to DIR/conninfo
#   pgcluster.sh restart DIR stops and starts it again
#   pgcluster.sh stop DIR    stops it and removes DIR
# PG_FILE_LIMIT_KB=N (start, restart): the server may write no file past N KiB (`ulimit -f`), so
# that a table soon fills "the disk" the way a full one does: the server answers SQLSTATE 53100
# and goes on. N must not be a whole number of 8 KiB pages: the last page is then written in part,
# which the server reports as a full disk (a write refused whole is reported as an internal
# error). The write-ahead log then goes in 1 MiB files, below any such limit.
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

start_server() {
  as_owner bash -c 'if [ -n "$1" ]; then ulimit -f "$1"; fi; exec "$2" -D "$3" -l "$4" -w -t 60 start' \
    _ "${PG_FILE_LIMIT_KB:-}" "$bin/pg_ctl" "$dir/data" "$dir/server.log" >/dev/null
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
  as_owner "$bin/initdb" -D "$dir/data" -U velmora --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
    ${PG_FILE_LIMIT_KB:+--wal-segsize=1} >"$dir/initdb.log"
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
  if [ -n "${PG_FILE_LIMIT_KB:-}" ]; then
    printf 'min_wal_size = 4MB\nmax_wal_size = 8MB\n' >>"$dir/data/postgresql.conf"
  fi
  start_server
  echo "host=127.0.0.1 port=$port user=velmora dbname=postgres" >"$dir/conninfo"
  cat "$dir/conninfo"
  ;;
restart)
  dir=$(cd "$dir" && pwd)
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  start_server
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|restart|stop DIR" >&2
  exit 2
  ;;
esac
