#!/usr/bin/python3
"""Requests per second and latency through zerlin-relay and through nginx as a reverse proxy,
to the same upstream, with the same load generator (wrk, keep-alive), in one run.

The upstream is a second nginx serving a small and a 1 MiB file and taking 1 MiB uploads,
so that neither proxy waits on a slow upstream. Both proxies use one worker (the relay has
one thread), keep upstream connections alive and write an access log line per request.
Ends with "relay ratio: X", the lowest relay / nginx ratio over the cases (goal >= 0.8),
and the relay's resident memory while 256 connections are open.

usage: bench_relay.py ZERLIN_RELAY [SECONDS]   (needs: apt-get install nginx-light wrk)
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

UPSTREAM_CONF = """
worker_processes 1;
daemon off;
pid {dir}/up.pid;
error_log {dir}/up-error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {dir}/up-body;
  proxy_temp_path {dir}/up-proxy;
  fastcgi_temp_path {dir}/up-fcgi;
  uwsgi_temp_path {dir}/up-uwsgi;
  scgi_temp_path {dir}/up-scgi;
  keepalive_requests 1000000;
  client_max_body_size 2m;
  client_body_buffer_size 2m;
  server {{
    listen 127.0.0.1:{port};
    root {dir}/www;
    location = /upload {{ return 200 "ok\\n"; }}
  }}
}}
"""

PROXY_CONF = """
worker_processes 1;
daemon off;
pid {dir}/proxy.pid;
error_log {dir}/proxy-error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log {dir}/proxy-access.log;
  client_body_temp_path {dir}/proxy-body;
  proxy_temp_path {dir}/proxy-proxy;
  fastcgi_temp_path {dir}/proxy-fcgi;
  uwsgi_temp_path {dir}/proxy-uwsgi;
  scgi_temp_path {dir}/proxy-scgi;
  keepalive_requests 1000000;
  client_max_body_size 2m;
  upstream up {{ server 127.0.0.1:{upstream}; keepalive 512; }}
  server {{
    listen 127.0.0.1:{port};
    location / {{
      proxy_pass http://up;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_request_buffering off;
      proxy_buffering off;
    }}
  }}
}}
"""

RELAY_CONF = """[relay]
listen = 127.0.0.1:0
max_connections = 4096
access_log = {dir}/relay-access.log
[routes]
/ = {upstream}
"""

POST_SCRIPT = """
wrk.method = "POST"
wrk.body = string.rep("x", 1048576)
wrk.headers["Content-Type"] = "application/octet-stream"
"""


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port, proc):
    for _ in range(200):
        if proc.poll() is not None:
            raise RuntimeError("server exited: %s" % proc.args)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on %d" % port)


def start_nginx(conf_text, path, port):
    with open(path, "w") as f:
        f.write(conf_text)
    proc = subprocess.Popen(["nginx", "-c", path, "-p", os.path.dirname(path)],
                            stderr=subprocess.DEVNULL)
    wait_port(port, proc)
    return proc


def wrk(url, seconds, connections, script=None):
    args = ["wrk", "-t1", "-c%d" % connections, "-d%ds" % seconds, "--latency"]
    if script:
        args += ["-s", script]
    out = subprocess.run(args + [url], capture_output=True, text=True, timeout=seconds + 60)
    text = out.stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))

    def ms(label):
        m = re.search(r"\s%s\s+([\d.]+)(us|ms|s)\b" % label, text)
        if not m:
            return float("nan")
        return float(m.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[m.group(2)]

    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    socket_errors = re.search(r"Socket errors: (.*)", text)
    bad = (int(errors.group(1)) if errors else 0, socket_errors.group(1) if socket_errors else "")
    return rps, ms("50%"), ms("99%"), bad


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    relay_exe = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    for tool in ("nginx", "wrk"):
        if not shutil.which(tool):
            sys.exit("bench_relay: %s missing (apt-get install nginx-light wrk)" % tool)
    work = tempfile.TemporaryDirectory()
    d = work.name
    # nginx's workers run as nobody when started by root: they must read the files.
    os.chmod(d, 0o755)
    os.makedirs(os.path.join(d, "www"))
    with open(os.path.join(d, "www", "small"), "wb") as f:
        f.write(b"s" * 100)
    with open(os.path.join(d, "www", "big"), "wb") as f:
        f.write(os.urandom(1 << 20))
    with open(os.path.join(d, "post.lua"), "w") as f:
        f.write(POST_SCRIPT)

    procs = []
    try:
        up_port = free_port()
        procs.append(start_nginx(UPSTREAM_CONF.format(dir=d, port=up_port),
                                 os.path.join(d, "up.conf"), up_port))
        proxy_port = free_port()
        procs.append(start_nginx(PROXY_CONF.format(dir=d, port=proxy_port, upstream=up_port),
                                 os.path.join(d, "proxy.conf"), proxy_port))
        with open(os.path.join(d, "relay.ini"), "w") as f:
            f.write(RELAY_CONF.format(dir=d, upstream=up_port))
        relay = subprocess.Popen([relay_exe, "--config", os.path.join(d, "relay.ini")],
                                 stdout=subprocess.PIPE, text=True)
        procs.append(relay)
        relay_port = int(re.search(r":(\d+)$", relay.stdout.readline().strip()).group(1))

        cases = [("small body GET", "/small", 32, None),
                 ("1 MiB body GET", "/big", 8, None),
                 ("1 MiB body POST", "/upload", 8, os.path.join(d, "post.lua"))]
        ratios = []
        print("load generator: wrk 1 thread, keep-alive, %d s per run" % seconds)
        for name, path, conns, script in cases:
            results = {}
            for who, port in (("relay", relay_port), ("nginx", proxy_port)):
                wrk("http://127.0.0.1:%d%s" % (port, path), 1, conns, script)  # warm-up
                results[who] = wrk("http://127.0.0.1:%d%s" % (port, path), seconds, conns,
                                   script)
            for who in ("relay", "nginx"):
                rps, p50, p99, bad = results[who]
                print("%-16s %-5s %4d conn: %10.0f req/s  p50 %7.2f ms  p99 %7.2f ms%s"
                      % (name, who, conns, rps, p50, p99,
                         "  errors %s %s" % bad if bad[0] or bad[1] else ""))
            ratio = results["relay"][0] / results["nginx"][0]
            ratios.append(ratio)
            print("%-16s ratio %.2f" % (name, ratio))

        # Memory with 256 connections open and busy.
        peak = [0]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], rss_kib(relay.pid))
                time.sleep(0.05)

        idle_rss = rss_kib(relay.pid)
        t = threading.Thread(target=sample)
        t.start()
        rps, p50, p99, _ = wrk("http://127.0.0.1:%d/small" % relay_port, seconds, 256)
        done.set()
        t.join()
        print("256 connections:  relay %.0f req/s  p50 %.2f ms  p99 %.2f ms" % (rps, p50, p99))
        print("relay resident memory: %.1f MiB idle, %.1f MiB peak under 256 connections"
              % (idle_rss / 1024, peak[0] / 1024))
        print("relay ratio: %.2f" % min(ratios))
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM if p is procs[-1] else signal.SIGQUIT)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        work.cleanup()


if __name__ == "__main__":
    main()
