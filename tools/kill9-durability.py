#!/usr/bin/env python3
"""Kill -9 durability check of velmora-service.

Starts the service on a fresh database, lets WRITERS clients save one-part documents as fast as
they can, kills the service with SIGKILL KILLS times at random moments (starting it again on the
same port each time), then checks the database file:
  - every document whose save was acknowledged ("addok") is there,
  - no document is half written (every field of a document holds its own key),
  - PRAGMA integrity_check says "ok".
Prints one summary line and exits 0 only when nothing was lost.

    tools/kill9-durability.py [--service build/bin/velmora-service] [--writers 20] [--kills 10]
"""
import argparse
import hashlib
import http.client
import json
import os
import random
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

FIELDS = 28  # head fields of a one-part document; f1 is the date


def signed_body(params):
    """Signed as the client signs: values in ASCII-lower-cased name order, MD5, `sign` last."""
    params = list(params) + [("t", str(int(time.time()) - 8 * 3600))]
    joined = "".join(v for _, v in sorted(params, key=lambda kv: kv[0].lower()))
    params.append(("sign", hashlib.md5(joined.encode("utf-8")).hexdigest()))
    return urllib.parse.urlencode(params, quote_via=urllib.parse.quote)


class Api:
    def __init__(self, port):
        self.port = port
        self.conn = None

    def call(self, params, timeout=10):
        body = signed_body(params)
        for attempt in range(2):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
                self.conn.request("POST", "/api", body, {"Content-Type": "application/x-www-form-urlencoded"})
                return json.loads(self.conn.getresponse().read().decode("utf-8"))
            except (OSError, http.client.HTTPException, ValueError):
                self.close()
                if attempt == 1:
                    raise
        raise OSError("unreachable")

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_service(binary, db, port):
    proc = subprocess.Popen([binary, "--host", "127.0.0.1", "--port", str(port), "--db", db],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    if "listening on" not in line:
        proc.kill()
        raise SystemExit("service did not start: " + line)
    return proc


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", default=os.path.join(here, "..", "build", "bin", "velmora-service"))
    ap.add_argument("--writers", type=int, default=20)
    ap.add_argument("--kills", type=int, default=10)
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    rnd = random.Random(args.seed)

    work = tempfile.TemporaryDirectory(prefix="kill9-")
    db = os.path.join(work.name, "service.db")
    port = free_port()
    proc = start_service(args.service, db, port)

    api = Api(port)
    r = api.call([("s", "wkuser.xreg"), ("u", "durable01"), ("p", "durable-pass"), ("e", "d@example.com"),
                  ("qd", "pc"), ("token", "")])
    assert r["ret"] == 200, r
    r = api.call([("s", "wkuser.login"), ("ver", "5"), ("u", "durable01"),
                  ("p", hashlib.md5(b"durable-pass").hexdigest())])
    assert r["ret"] == 200, r
    token = r["data"]["token"]
    r = api.call([("s", "Wmoban.getmobpublic"), ("mselect", "mtitle,mclass,mjzb,mtype,murl"), ("token", token)])
    seed = next(i["mjzb"] for i in r["data"]["items"] if i["mtype"] == "one")
    r = api.call([("s", "Wmoban.insertmob"), ("rtitle", "durable"), ("rclass", "test"), ("radmin", ""),
                  ("rusers", ""), ("rold", seed), ("token", token)])
    assert r["ret"] == 200, r
    module = r["data"]["item"]["xjzb"]
    api.close()

    acknowledged = []
    ack_lock = threading.Lock()
    stop = threading.Event()
    errors = [0]

    def writer(n):
        client = Api(port)
        i = 0
        while not stop.is_set():
            key = "w%02dn%06d" % (n, i)
            i += 1
            jdataf = {"f1": "2024-05-01"}
            for f in range(2, FIELDS + 1):
                jdataf["f%d" % f] = key
            try:
                r = client.call([("s", "wdanone.daninsert"), ("isprint", "no"), ("fjzb", module),
                                 ("fname", "durable"), ("jdataf", json.dumps(jdataf)), ("id", "0"),
                                 ("token", token)], timeout=5)
            except (OSError, http.client.HTTPException, ValueError):
                with ack_lock:
                    errors[0] += 1
                time.sleep(0.02)  # the service is down: try again shortly
                continue
            if r.get("ret") == 200 and r["data"].get("msg") == "addok":
                with ack_lock:
                    acknowledged.append(key)

    threads = [threading.Thread(target=writer, args=(n,)) for n in range(args.writers)]
    for t in threads:
        t.start()
    for _ in range(args.kills):
        time.sleep(rnd.uniform(0.5, 1.5))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        proc = start_service(args.service, db, port)
    time.sleep(1.0)
    stop.set()
    for t in threads:
        t.join()
    proc.terminate()
    proc.wait(timeout=30)

    con = sqlite3.connect(db)
    stored = {}
    for row in con.execute("SELECT " + ", ".join("f%d" % f for f in range(2, FIELDS + 1)) + " FROM document"):
        stored[row[0]] = row
    integrity = con.execute("PRAGMA integrity_check").fetchone()[0]
    con.close()
    lost = [k for k in acknowledged if k not in stored]
    half = [k for k, row in stored.items() if any(v != k for v in row)]
    print("writers=%d kills=%d acknowledged=%d stored=%d lost=%d half=%d integrity=%s failed_requests=%d"
          % (args.writers, args.kills, len(acknowledged), len(stored), len(lost), len(half), integrity, errors[0]))
    ok = not lost and not half and integrity == "ok" and acknowledged
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
