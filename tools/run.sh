#!/usr/bin/env bash
# Installs what is needed, builds, starts the reference web service on loopback with an
# SQLite file under the user's data folder, and starts velmora pointed at it.
# Stopping velmora stops the service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
bin="${VELMORA_BUILD_DIR:-$root/build}/bin"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session: run it under xvfb-run, e.g. xvfb-run -a bash tools/run.sh" >&2
fi

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$bin/velmora-service" ]; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora-service"
  mkdir -p "$data"
  log="$data/service.log"
  offset=$(( $(date +%z | sed -E 's/^([+-])0?([0-9]{1,2})([0-9]{2})$/\1(\2*60+\3)/') ))
  "$bin/velmora-service" --host 127.0.0.1 --port 0 --db "$data/velmora.db" \
      --tz-offset-minutes "$offset" --static "$data/static" >"$log" 2>&1 &
  service_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(grep -oE 'listening on https?://[^ ]+' "$log" | head -n1 | sed 's/^listening on //') || true
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    echo "the web service did not start; see $log" >&2
    exit 1
  fi
  echo "web service: $url (data in $data)"
  base=${url%/api}
  # Point velmora at this service; the port changes on every start.
  ini="$bin/velmora.ini"
  python3 - "$ini" "$url" "$base/mobimg" <<'PY'
import sys, re, os
path, api, mob = sys.argv[1:4]
lines = open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []
out, in_api, done = [], False, set()
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if in_api:
            for k, v in (("apiurl", api), ("moburl", mob)):
                if k not in done: out.append(f"{k}={v}"); done.add(k)
        in_api = s[1:-1].strip().lower() == "api"
    elif in_api and "=" in line and line.split("=", 1)[0].strip().lower() in ("apiurl", "moburl"):
        k = line.split("=", 1)[0].strip().lower()
        line = f"{k}={api if k == 'apiurl' else mob}"; done.add(k)
    out.append(line)
if not any(l.strip().lower() == "[api]" for l in lines):
    out += ["[api]"]
    in_api = True
if in_api:
    for k, v in (("apiurl", api), ("moburl", mob)):
        if k not in done: out.append(f"{k}={v}"); done.add(k)
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
fi

"$bin/velmora"
