#!/usr/bin/python3
"""Drives the real zerlin-relay with clients nobody here wrote (curl, http.client, plain
sockets for what those refuse to send) against upstreams the test starts: Python's
http.server, and a raw-socket upstream that records the exact bytes it receives and answers
with exact bytes (chunked, close-delimited, interim, 204/304, slow, cut short).
Everything listens on 127.0.0.1 at ports the kernel picks.

usage: test_relay.py RELAY_EXECUTABLE [unittest arguments]
"""
import hashlib
import http.client
import http.server
import json
import os
import re
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

RELAY = None
WAIT = 10.0  # seconds any single expected event may take on a loaded machine


def recv_until_close(sock, limit=64 << 20):
    data = b""
    while len(data) < limit:
        try:
            part = sock.recv(65536)
        except ConnectionResetError:
            break
        if not part:
            break
        data += part
    return data


def read_head(sock, buf=b""):
    """Reads up to the blank line; returns (head, rest)."""
    while b"\r\n\r\n" not in buf:
        part = sock.recv(65536)
        if not part:
            return None, buf
        buf += part
    head, _, rest = buf.partition(b"\r\n\r\n")
    return head + b"\r\n\r\n", rest


def header_value(head, name):
    for line in head.split(b"\r\n")[1:]:
        k, _, v = line.partition(b":")
        if k.strip().lower() == name.lower():
            return v.strip()
    return None


def header_names(head):
    return [line.partition(b":")[0].lower() for line in head.split(b"\r\n")[1:] if line]


def read_chunked(sock, rest):
    """Decodes a chunked body; returns (body, trailer lines, raw bytes, rest)."""
    raw = b""
    body = b""
    buf = rest

    def need(pred):
        nonlocal buf
        while not pred(buf):
            part = sock.recv(65536)
            if not part:
                raise EOFError("connection closed inside a chunked body")
            buf += part

    while True:
        need(lambda b: b"\r\n" in b)
        line, _, buf = buf.partition(b"\r\n")
        raw += line + b"\r\n"
        size = int(line.split(b";")[0], 16)
        if size == 0:
            break
        need(lambda b: len(b) >= size + 2)
        body += buf[:size]
        raw += buf[: size + 2]
        buf = buf[size + 2:]
    trailers = []
    while True:
        need(lambda b: b"\r\n" in b)
        line, _, buf = buf.partition(b"\r\n")
        raw += line + b"\r\n"
        if not line:
            break
        trailers.append(line)
    return body, trailers, raw, buf


def read_message(sock, buf=b"", head_request=False, request=False):
    """One HTTP/1.x message: (head, body, rest); body None when cut short."""
    head, rest = read_head(sock, buf)
    if head is None:
        return None, None, rest
    status_line = head.split(b"\r\n")[0]
    if not request:
        code = int(status_line.split()[1])
        if head_request or code in (204, 304) or 100 <= code < 200:
            return head, b"", rest
    te = header_value(head, b"transfer-encoding")
    cl = header_value(head, b"content-length")
    if te and te.lower() == b"chunked":
        try:
            body, _, _, rest = read_chunked(sock, rest)
        except EOFError:
            return head, None, b""
        return head, body, rest
    if cl is not None:
        n = int(cl)
        while len(rest) < n:
            part = sock.recv(65536)
            if not part:
                return head, None, b""
            rest += part
        return head, rest[:n], rest[n:]
    if request:
        return head, b"", rest
    return head, rest + recv_until_close(sock), b""


class RawUpstream:
    """An upstream on a plain socket. It keeps every request's exact bytes and answers by the
    last segment of the path, so that one instance serves every row."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.requests = []  # raw bytes of each complete request
        self.partial = []  # raw bytes of requests that ended early
        self.connections = 0
        self.release = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def reset(self):
        with self.lock:
            self.requests.clear()
            self.partial.clear()
            self.connections = 0
        self.release.clear()

    def wait_requests(self, n):
        deadline = time.time() + WAIT
        while time.time() < deadline:
            with self.lock:
                if len(self.requests) + len(self.partial) >= n:
                    return list(self.requests)
            time.sleep(0.01)
        with self.lock:
            return list(self.requests)

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _read_request(self, conn, buf):
        head, rest = read_head(conn, buf)
        if head is None:
            return None, None, rest
        te = header_value(head, b"transfer-encoding")
        cl = header_value(head, b"content-length")
        raw = head
        body = b""
        try:
            if te:
                body, _, chunks, rest = read_chunked(conn, rest)
                raw += chunks
            elif cl:
                n = int(cl)
                while len(rest) < n:
                    part = conn.recv(65536)
                    if not part:
                        raise EOFError
                    rest += part
                body, rest = rest[:n], rest[n:]
                raw += body
        except (EOFError, ConnectionResetError):
            with self.lock:
                self.partial.append(raw + rest)
            return None, None, b""
        with self.lock:
            self.requests.append(raw)
        return raw, body, rest

    def _serve(self, conn):
        buf = b""
        try:
            while True:
                raw, body, buf = self._read_request(conn, buf)
                if raw is None:
                    return
                path = raw.split(b" ")[1].split(b"?")[0]
                if not self._answer(conn, path.rsplit(b"/", 1)[-1], raw, body):
                    return
        except OSError:
            pass
        finally:
            conn.close()

    def _answer(self, conn, what, raw, body):
        """Sends the scripted answer; False closes the connection."""
        def send(data):
            conn.sendall(data)
            return True

        if what == b"echo":
            return send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nX-Up: 1\r\n\r\n" % len(raw)
                        + raw)
        if what == b"chunked":
            return send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                        b"5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nX-Sum: 12\r\n\r\n")
        if what == b"close":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + b"x" * 100000
                         + b"end")
            return False
        if what == b"head":
            return send(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nETag: \"h\"\r\n\r\n")
        if what == b"nocontent":
            return send(b"HTTP/1.1 204 No Content\r\nX-Up: 1\r\n\r\n")
        if what == b"notmodified":
            return send(b"HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nContent-Length: 7\r\n\r\n")
        if what == b"early":
            return send(b"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                        b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        if what == b"hopbyhop":
            return send(b"HTTP/1.1 200 OK\r\nConnection: X-Private\r\nX-Private: 1\r\n"
                        b"Keep-Alive: timeout=5\r\nUpgrade: h2c\r\nX-Public: 2\r\n"
                        b"Content-Length: 2\r\n\r\nok")
        if what == b"cut":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + b"y" * 10)
            return False
        if what == b"cutchunked":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
            return False
        if what == b"hang":
            self.release.wait(60)
            return False
        if what == b"slow":
            time.sleep(1.0)
            return send(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow")
        if what == b"smuggle":
            # Framing that cannot be trusted: the relay must not pass it on.
            return send(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n"
                        b"\r\n0\r\n\r\n")
        return send(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")


class EchoHandler(http.server.BaseHTTPRequestHandler):
    """The http.server upstream: answers with what it was sent, as JSON."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", 0)))

    def _answer(self):
        body = self._body()
        reply = json.dumps({
            "method": self.command, "path": self.path, "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.items()],
            "length": len(body), "sha256": hashlib.sha256(body).hexdigest()}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(reply)

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = _answer


class EchoServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Relay:
    def __init__(self, routes, **settings):
        self.dir = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.dir.name, "access.log")
        lines = ["[relay]", "listen = 127.0.0.1:0", "access_log = " + self.log_path]
        lines += ["%s = %s" % kv for kv in settings.items()]
        lines += ["[routes]"] + ["%s = %s" % kv for kv in routes.items()]
        self.config = os.path.join(self.dir.name, "relay.ini")
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.proc = subprocess.Popen([RELAY, "--config", self.config], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        m = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)\n", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("relay did not start: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(m.group(1))

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        return s

    def exchange(self, data, head_request=False):
        """Sends raw bytes, returns (head, body, connection still open after it)."""
        s = self.connect()
        s.sendall(data)
        head, body, rest = read_message(s, head_request=head_request)
        s.settimeout(0.3)
        try:
            more = s.recv(1)
            still_open = False if more == b"" else None
        except socket.timeout:
            still_open = True
        except ConnectionResetError:
            still_open = False
        s.close()
        return head, body, still_open

    def log_lines(self):
        with open(self.log_path) as f:
            return f.read().splitlines()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()


def status_of(head):
    return int(head.split(b" ")[1]) if head else None


class RelayCase(unittest.TestCase):
    settings = {}

    @classmethod
    def setUpClass(cls):
        cls.raw = RawUpstream()
        cls.echo = EchoServer(("127.0.0.1", 0), EchoHandler)
        threading.Thread(target=cls.echo.serve_forever, daemon=True).start()
        cls.closed_port = free_port()
        cls.relay = Relay({"/api": cls.raw.port, "/py": cls.echo.server_address[1],
                           "/down": cls.closed_port}, **cls.settings)

    @classmethod
    def tearDownClass(cls):
        cls.relay.stop()
        cls.raw.release.set()
        cls.echo.shutdown()
        cls.echo.server_close()
        cls.raw.sock.close()

    def setUp(self):
        self.raw.reset()


FORWARDED = (b"X-Forwarded-For: 127.0.0.1\r\nX-Forwarded-Proto: http\r\n"
             b"Forwarded: for=127.0.0.1;proto=http\r\n")


class Forwarding(RelayCase):
    """What reaches the upstream, byte for byte, and what comes back."""

    def test_request_reaches_upstream_exactly(self):
        rows = [
            # name, client sends, upstream must receive
            ("plain get",
             b"GET /api/echo?q=1&r=%2F HTTP/1.1\r\nHost: svc\r\nAccept: */*\r\n\r\n",
             b"GET /api/echo?q=1&r=%2F HTTP/1.1\r\nHost: svc\r\nAccept: */*\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\n\r\n"),
            ("hop-by-hop fields dropped",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\nConnection: keep-alive, X-Hop\r\n"
             b"X-Hop: secret\r\nKeep-Alive: 300\r\nTE: trailers\r\nUpgrade: h2c\r\n"
             b"Proxy-Authorization: Basic eDp5\r\nProxy-Connection: keep-alive\r\n"
             b"Trailer: X-Sum\r\nX-End: 1\r\n\r\n",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\nX-End: 1\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\n\r\n"),
            ("forwarding fields appended",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\nX-Forwarded-For: 10.1.2.3\r\n"
             b"X-Forwarded-Proto: https\r\nForwarded: for=10.1.2.3\r\nVia: 1.1 edge\r\n\r\n",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\nX-Forwarded-For: 10.1.2.3, 127.0.0.1\r\n"
             b"X-Forwarded-Proto: http\r\nForwarded: for=10.1.2.3, for=127.0.0.1;proto=http\r\n"
             b"Via: 1.1 edge, 1.1 zerlin-relay\r\n\r\n"),
            ("dot segments resolved",
             b"GET /api/x/./y/../../echo HTTP/1.1\r\nHost: svc\r\n\r\n",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\n\r\n"),
            ("absolute form becomes a path",
             b"GET http://svc/api/echo HTTP/1.1\r\nHost: svc\r\n\r\n",
             b"GET /api/echo HTTP/1.1\r\nHost: svc\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\n\r\n"),
            ("content-length body",
             b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nContent-Length: 11\r\n\r\nhello world",
             b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\nContent-Length: 11\r\n\r\nhello world"),
            ("connection cannot hide content-length",
             b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nConnection: Content-Length\r\n"
             b"Content-Length: 5\r\n\r\nhello",
             b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n" + FORWARDED
             + b"Via: 1.1 zerlin-relay\r\nContent-Length: 5\r\n\r\nhello"),
            ("http/1.0 client",
             b"GET /api/echo HTTP/1.0\r\n\r\n",
             b"GET /api/echo HTTP/1.1\r\n" + FORWARDED + b"Via: 1.0 zerlin-relay\r\n\r\n"),
            ("expect answered here, not passed on",
             b"PUT /api/echo HTTP/1.0\r\nHost: svc\r\nExpect: 100-continue\r\n"
             b"Content-Length: 3\r\n\r\nabc",
             b"PUT /api/echo HTTP/1.1\r\nHost: svc\r\n" + FORWARDED
             + b"Via: 1.0 zerlin-relay\r\nContent-Length: 3\r\n\r\nabc"),
        ]
        for name, sent, expected in rows:
            with self.subTest(name):
                self.raw.reset()
                head, body, _ = self.relay.exchange(sent)
                self.assertEqual(status_of(head), 200, head)
                self.assertEqual(body, expected)
                self.assertEqual(self.raw.wait_requests(1), [expected])

    def test_chunked_request_is_rechunked_without_trailers(self):
        s = self.relay.connect()
        s.sendall(b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nTransfer-Encoding: chunked\r\n\r\n"
                  b"4\r\nWiki\r\n6;note=x\r\npedia \r\n")
        s.sendall(b"E\r\nin \r\n\r\nchunks.\r\n0\r\nX-Sum: 1\r\n\r\n")
        head, body, _ = read_message(s)
        s.close()
        self.assertEqual(status_of(head), 200)
        up_head, up_rest = body.split(b"\r\n\r\n", 1)[0] + b"\r\n\r\n", body.split(b"\r\n\r\n", 1)[1]
        self.assertEqual(header_value(up_head, b"transfer-encoding"), b"chunked")
        self.assertIsNone(header_value(up_head, b"content-length"))
        self.assertIsNone(header_value(up_head, b"x-sum"))

        class Buf:
            def __init__(self, data):
                self.data = data

            def recv(self, n):
                d, self.data = self.data[:n], self.data[n:]
                return d

        decoded, trailers, _, rest = read_chunked(Buf(b""), up_rest)
        self.assertEqual(decoded, b"Wikipedia in \r\n\r\nchunks.")
        self.assertEqual(trailers, [])
        self.assertEqual(rest, b"")

    def test_response_reaches_client(self):
        rows = [
            # name, request, status, body, fields that must be there, absent, stays open
            ("chunked to 1.1 client",
             b"GET /api/chunked HTTP/1.1\r\nHost: svc\r\n\r\n", 200, b"hello, world",
             {b"transfer-encoding": b"chunked"}, [b"trailer", b"x-sum"], True),
            ("chunked to 1.0 client ends at close",
             b"GET /api/chunked HTTP/1.0\r\n\r\n", 200, b"hello, world",
             {b"connection": b"close"}, [b"transfer-encoding", b"content-length"], False),
            ("close-delimited to 1.1 client becomes chunked",
             b"GET /api/close HTTP/1.1\r\nHost: svc\r\n\r\n", 200, b"x" * 100000 + b"end",
             {b"transfer-encoding": b"chunked", b"via": b"1.0 zerlin-relay"}, [], True),
            ("close-delimited to 1.0 keep-alive client",
             b"GET /api/close HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200,
             b"x" * 100000 + b"end", {b"connection": b"close"}, [b"transfer-encoding"], False),
            ("1.0 keep-alive client kept",
             b"GET /api/plain HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, b"ok",
             {b"connection": b"keep-alive", b"content-length": b"2"}, [], True),
            ("1.0 client closed",
             b"GET /api/plain HTTP/1.0\r\n\r\n", 200, b"ok", {b"content-length": b"2"}, [],
             False),
            ("1.1 client asking for close",
             b"GET /api/plain HTTP/1.1\r\nHost: svc\r\nConnection: close\r\n\r\n", 200, b"ok",
             {b"connection": b"close"}, [], False),
            ("hop-by-hop response fields dropped",
             b"GET /api/hopbyhop HTTP/1.1\r\nHost: svc\r\n\r\n", 200, b"ok",
             {b"x-public": b"2", b"via": b"1.1 zerlin-relay"},
             [b"x-private", b"keep-alive", b"upgrade", b"connection"], True),
            ("204 without body", b"GET /api/nocontent HTTP/1.1\r\nHost: svc\r\n\r\n", 204, b"",
             {b"x-up": b"1"}, [b"content-length", b"transfer-encoding"], True),
            ("304 keeps its length, sends no body",
             b"GET /api/notmodified HTTP/1.1\r\nHost: svc\r\n\r\n", 304, b"",
             {b"content-length": b"7", b"etag": b'"v1"'}, [b"transfer-encoding"], True),
            ("untrustworthy upstream framing", b"GET /api/smuggle HTTP/1.1\r\nHost: svc\r\n\r\n",
             502, None, {}, [], None),
        ]
        for name, sent, status, body, present, absent, still_open in rows:
            with self.subTest(name):
                head, got, open_after = self.relay.exchange(sent)
                self.assertEqual(status_of(head), status, head)
                if body is not None:
                    self.assertEqual(got, body)
                for k, v in present.items():
                    self.assertEqual(header_value(head, k), v, k)
                for k in absent:
                    self.assertIsNone(header_value(head, k), k)
                if still_open is not None:
                    self.assertEqual(open_after, still_open)

    def test_bodiless_responses_keep_connection_usable(self):
        # Each bodiless answer is followed on the same connection by a request whose answer
        # must come out intact: a body-length mistake shows as a garbled second response.
        rows = [
            ("head", b"HEAD /api/head HTTP/1.1\r\nHost: svc\r\n\r\n", 200,
             {b"content-length": b"100"}),
            ("head through http.server", b"HEAD /py/x HTTP/1.1\r\nHost: svc\r\n\r\n", 200, {}),
            ("204", b"GET /api/nocontent HTTP/1.1\r\nHost: svc\r\n\r\n", 204, {}),
            ("304", b"GET /api/notmodified HTTP/1.1\r\nHost: svc\r\n\r\n", 304,
             {b"content-length": b"7"}),
            ("103 then 200", b"GET /api/early HTTP/1.1\r\nHost: svc\r\n\r\n", 103,
             {b"link": b"</s.css>; rel=preload"}),
        ]
        for name, sent, status, present in rows:
            with self.subTest(name):
                s = self.relay.connect()
                s.sendall(sent)
                head, body, rest = read_message(s, head_request=sent.startswith(b"HEAD"))
                self.assertEqual(status_of(head), status, head)
                self.assertEqual(body, b"")
                for k, v in present.items():
                    self.assertEqual(header_value(head, k), v)
                if status == 103:
                    head, body, rest = read_message(s, rest)
                    self.assertEqual((status_of(head), body), (200, b"ok"))
                s.sendall(b"GET /api/plain HTTP/1.1\r\nHost: svc\r\n\r\n")
                head, body, rest = read_message(s, rest)
                self.assertEqual((status_of(head), body, rest), (200, b"ok", b""))
                s.close()

    def test_interim_response_not_sent_to_http10_client(self):
        head, body, _ = self.relay.exchange(b"GET /api/early HTTP/1.0\r\n\r\n")
        self.assertEqual((status_of(head), body), (200, b"ok"))

    def test_expect_continue_lets_body_follow(self):
        s = self.relay.connect()
        s.sendall(b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nExpect: 100-continue\r\n"
                  b"Content-Length: 5\r\n\r\n")
        head, _, rest = read_message(s)
        self.assertEqual(head, b"HTTP/1.1 100 Continue\r\n\r\n")
        s.sendall(b"hello")
        head, body, _ = read_message(s, rest)
        s.close()
        self.assertEqual(status_of(head), 200)
        self.assertNotIn(b"expect", header_names(body.split(b"\r\n\r\n")[0]))
        self.assertTrue(body.endswith(b"\r\n\r\nhello"))

    def test_keep_alive_on_both_sides(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.relay.port, timeout=WAIT)
        for i in range(3):
            conn.request("POST", "/api/echo", body=b"n%d" % i)
            res = conn.getresponse()
            self.assertEqual(res.status, 200)
            self.assertTrue(res.read().endswith(b"n%d" % i))
        conn.close()
        self.assertEqual(len(self.raw.wait_requests(3)), 3)
        self.assertEqual(self.raw.connections, 1)

    def test_pipelined_requests_answered_in_order(self):
        s = self.relay.connect()
        s.sendall(b"GET /api/echo?n=1 HTTP/1.1\r\nHost: svc\r\n\r\n"
                  b"POST /api/echo?n=2 HTTP/1.1\r\nHost: svc\r\nContent-Length: 3\r\n\r\nabc"
                  b"GET /py/three HTTP/1.1\r\nHost: svc\r\nConnection: close\r\n\r\n")
        rest = b""
        bodies = []
        for _ in range(3):
            head, body, rest = read_message(s, rest)
            self.assertEqual(status_of(head), 200)
            bodies.append(body)
        self.assertEqual(recv_until_close(s), b"")
        s.close()
        self.assertTrue(bodies[0].startswith(b"GET /api/echo?n=1 "))
        self.assertTrue(bodies[1].startswith(b"POST /api/echo?n=2 "))
        self.assertTrue(bodies[1].endswith(b"\r\n\r\nabc"))
        self.assertEqual(json.loads(bodies[2])["path"], "/py/three")

    def test_access_log_line_per_request(self):
        self.relay.exchange(b"GET /api/plain?x=1 HTTP/1.1\r\nHost: svc\r\n\r\n")
        self.relay.exchange(b"GET /nowhere HTTP/1.1\r\nHost: svc\r\n\r\n")
        deadline = time.time() + WAIT
        lines = []
        while time.time() < deadline and len([l for l in lines if "/nowhere" in l]) < 1:
            lines = self.relay.log_lines()
            time.sleep(0.01)
        pattern = (r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1:\d+ "%s %s" %d %d '
                   r'\d+\.\d{3}ms')
        self.assertTrue(any(re.fullmatch(pattern % ("GET", r"/api/plain\?x=1", 200, 2), l)
                            for l in lines), lines)
        self.assertTrue(any(re.fullmatch(pattern % ("GET", "/nowhere", 404, 14), l)
                            for l in lines), lines)


class StandardClients(RelayCase):
    """curl and http.client against Python's http.server behind the relay."""

    def curl(self, *args):
        out = subprocess.run(["curl", "-sS", "--max-time", "30", *args], capture_output=True,
                             timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout

    def test_curl_rows(self):
        with tempfile.NamedTemporaryFile() as big:
            data = os.urandom(1 << 20)
            big.write(data)
            big.flush()
            url = "http://127.0.0.1:%d" % self.relay.port
            rows = [
                ("get", ["%s/py/a?b=c" % url], "GET", "/py/a?b=c", b""),
                ("http 1.0", ["--http1.0", "%s/py/old" % url], "GET", "/py/old", b""),
                ("1 MB upload with Expect", ["--data-binary", "@" + big.name, url + "/py/up"],
                 "POST", "/py/up", data),
                ("chunked upload", ["-H", "Transfer-Encoding: chunked", "--data-binary",
                                    "@" + big.name, url + "/py/chunks"], "POST", "/py/chunks",
                 data),
                ("put", ["-X", "PUT", "--data-binary", "small", url + "/py/p"], "PUT", "/py/p",
                 b"small"),
                ("dot segments", ["--path-as-is", url + "/api/../py/b"], "GET", "/py/b", b""),
            ]
            for name, args, method, path, body in rows:
                with self.subTest(name):
                    got = json.loads(self.curl(*args))
                    self.assertEqual(got["method"], method)
                    self.assertEqual(got["path"], path)
                    self.assertEqual(got["length"], len(body))
                    self.assertEqual(got["sha256"], hashlib.sha256(body).hexdigest())
                    names = [k.lower() for k, _ in got["headers"]]
                    for k in ("x-forwarded-for", "x-forwarded-proto", "forwarded", "via"):
                        self.assertIn(k, names)
                    self.assertNotIn("expect", names)

    def test_curl_large_download_and_head(self):
        url = "http://127.0.0.1:%d/api/close" % self.relay.port
        self.assertEqual(self.curl(url), b"x" * 100000 + b"end")
        head = self.curl("-I", "http://127.0.0.1:%d/api/head" % self.relay.port)
        self.assertIn(b"Content-Length: 100", head)

    def test_http_client_keep_alive(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.relay.port, timeout=WAIT)
        for path in ("/py/1", "/py/2", "/api/chunked", "/py/3"):
            conn.request("GET", path)
            res = conn.getresponse()
            body = res.read()
            self.assertEqual(res.status, 200)
            if path.startswith("/py"):
                self.assertEqual(json.loads(body)["path"], path)
            else:
                self.assertEqual(body, b"hello, world")
        conn.close()


class Refusals(RelayCase):
    """Bad input gets a clear status and nothing else reaches an upstream."""
    settings = {"max_header_bytes": 1024, "max_body_bytes": 1000, "upstream_timeout_ms": 700}

    def test_refused_requests(self):
        big_header = b"X-Big: " + b"a" * 2000 + b"\r\n"
        rows = [
            # name, client sends, status, connection stays open
            ("malformed request line", b"GET\r\n\r\n", 400, False),
            ("bad header line", b"GET /api/echo HTTP/1.1\r\nHost svc\r\n\r\n", 400, False),
            ("http/2 preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400, False),
            ("headers over limit", b"GET /api/echo HTTP/1.1\r\nHost: svc\r\n" + big_header
             + b"\r\n", 431, False),
            ("body over limit", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Content-Length: 1001\r\n\r\n" + b"z" * 1001, 413, False),
            ("chunked body over limit", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Transfer-Encoding: chunked\r\n\r\n3e9\r\n" + b"z" * 1001 + b"\r\n0\r\n\r\n", 413,
             False),
            ("content-length and chunked", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Content-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nX", 400, False),
            ("chunked and content-length", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Transfer-Encoding: chunked\r\nContent-Length: 6\r\n\r\n0\r\n\r\nX", 400, False),
            ("gzip coding and content-length", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Transfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", 400, False),
            ("differing content-lengths", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400, False),
            ("chunked not final", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Transfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n", 400, False),
            ("unknown coding", b"POST /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Transfer-Encoding: gzip\r\n\r\nabc", 501, False),
            ("chunked in http/1.0", b"POST /api/echo HTTP/1.0\r\n"
             b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, False),
            ("no host", b"GET /api/echo HTTP/1.1\r\n\r\n", 400, False),
            ("two hosts", b"GET /api/echo HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, False),
            ("encoded slash", b"GET /api%2F..%2Fpy HTTP/1.1\r\nHost: svc\r\n\r\n", 400, True),
            ("above root", b"GET /../api/echo HTTP/1.1\r\nHost: svc\r\n\r\n", 400, True),
            ("dot segments out of the route", b"GET /api/../secret HTTP/1.1\r\nHost: svc\r\n\r\n",
             404, True),
            ("encoded dots out of the route",
             b"GET /api/%2e%2e/secret HTTP/1.1\r\nHost: svc\r\n\r\n", 404, True),
            ("prefix without boundary", b"GET /apix HTTP/1.1\r\nHost: svc\r\n\r\n", 404, True),
            ("unknown route with a body", b"POST /nowhere HTTP/1.1\r\nHost: svc\r\n"
             b"Content-Length: 3\r\n\r\nabc", 404, False),
            ("unsupported expectation", b"GET /api/echo HTTP/1.1\r\nHost: svc\r\n"
             b"Expect: magic\r\n\r\n", 417, True),
            ("upstream refuses", b"GET /down/x HTTP/1.1\r\nHost: svc\r\n\r\n", 502, True),
            ("upstream too slow", b"GET /api/hang HTTP/1.1\r\nHost: svc\r\n\r\n", 504, True),
            ("upstream cuts before its header",
             b"GET /api/smuggle HTTP/1.1\r\nHost: svc\r\n\r\n", 502, True),
        ]
        for name, sent, status, still_open in rows:
            with self.subTest(name):
                self.raw.reset()
                head, body, open_after = self.relay.exchange(sent)
                self.assertEqual(status_of(head), status, head)
                self.assertTrue(body.startswith(b"%d " % status), body)
                self.assertEqual(open_after, still_open)
                if status not in (502, 504):
                    # A chunked body over the limit was on its way already; the upstream's
                    # connection closes before it ends, so it never sees a whole request.
                    time.sleep(0.05)
                    self.assertEqual(self.raw.requests, [])

    def test_smuggled_request_never_reaches_upstream(self):
        s = self.relay.connect()
        s.sendall(b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nContent-Length: 44\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                  b"GET /api/admin HTTP/1.1\r\nHost: svc\r\n\r\n")
        data = recv_until_close(s)
        s.close()
        self.assertTrue(data.startswith(b"HTTP/1.1 400 "), data)
        self.assertEqual(data.count(b"HTTP/1.1"), 1)
        s = self.relay.connect()
        s.sendall(b"GET /api/echo HTTP/1.1\r\nHost: svc\r\nConnection: close\r\n\r\n")
        recv_until_close(s)
        s.close()
        self.assertEqual([r.split(b"\r\n")[0] for r in self.raw.wait_requests(1)],
                         [b"GET /api/echo HTTP/1.1"])

    def test_client_hangs_up_mid_body(self):
        s = self.relay.connect()
        s.sendall(b"POST /api/echo HTTP/1.1\r\nHost: svc\r\nContent-Length: 900\r\n\r\n"
                  + b"q" * 100)
        self.raw.wait_requests(0)
        time.sleep(0.2)
        s.close()
        deadline = time.time() + WAIT
        while time.time() < deadline and not self.raw.partial:
            time.sleep(0.01)
        # The upstream saw the body end early (its connection closed), never a whole request.
        self.assertEqual(self.raw.requests, [])
        self.assertEqual(len(self.raw.partial), 1)
        head, body, _ = self.relay.exchange(b"GET /api/plain HTTP/1.1\r\nHost: svc\r\n\r\n")
        self.assertEqual((status_of(head), body), (200, b"ok"))

    def test_upstream_hangs_up_mid_body(self):
        for path in ("/api/cut", "/api/cutchunked"):
            with self.subTest(path):
                conn = http.client.HTTPConnection("127.0.0.1", self.relay.port, timeout=WAIT)
                conn.request("GET", path)
                res = conn.getresponse()
                self.assertEqual(res.status, 200)
                with self.assertRaises(http.client.IncompleteRead):
                    res.read()
                conn.close()


class Timeouts(RelayCase):
    settings = {"header_timeout_ms": 500, "idle_timeout_ms": 3000, "max_connections": 2}

    def test_slow_headers_cut_off(self):
        s = self.relay.connect()
        s.sendall(b"GET /api/echo HTTP/1.1\r\n")
        for _ in range(3):
            time.sleep(0.3)
            try:
                s.sendall(b"X-Drip: 1\r\n")
            except OSError:
                break
        s.settimeout(WAIT)
        self.assertEqual(recv_until_close(s), b"")
        s.close()
        self.assertEqual(self.raw.requests, [])

    def test_connections_over_limit_wait(self):
        first = self.relay.connect()
        second = self.relay.connect()
        first.sendall(b"GET /api/plain HTTP/1.1\r\nHost: svc\r\n\r\n")
        second.sendall(b"GET /api/plain HTTP/1.1\r\nHost: svc\r\n\r\n")
        for s in (first, second):
            head, body, _ = read_message(s)
            self.assertEqual(body, b"ok")
        third = self.relay.connect()
        third.sendall(b"GET /api/plain HTTP/1.1\r\nHost: svc\r\n\r\n")
        third.settimeout(1.0)
        with self.assertRaises(socket.timeout):
            third.recv(1)  # waits in the listen queue while two connections are open
        first.close()
        third.settimeout(WAIT)
        head, body, _ = read_message(third)
        self.assertEqual((status_of(head), body), (200, b"ok"))
        second.close()
        third.close()


class Lifecycle(unittest.TestCase):
    def test_bad_config_exits_2_without_listening(self):
        rows = [
            ("unknown key", "[relay]\nlisten = 127.0.0.1:0\nbogus = 1\n[routes]\n/ = 8000\n",
             ":3: unknown key 'bogus'"),
            ("route elsewhere", "[relay]\nlisten = 127.0.0.1:0\n[routes]\n/ = 192.0.2.1:80\n",
             ":4: a route leads only to 127.0.0.1"),
            ("no routes", "[relay]\nlisten = 127.0.0.1:0\n", ":2: no routes"),
        ]
        with tempfile.TemporaryDirectory() as d:
            for name, text, message in rows:
                with self.subTest(name):
                    path = os.path.join(d, "bad.ini")
                    with open(path, "w") as f:
                        f.write(text)
                    out = subprocess.run([RELAY, "--config", path], capture_output=True,
                                         timeout=WAIT)
                    self.assertEqual(out.returncode, 2)
                    self.assertEqual(out.stdout, b"")
                    self.assertIn((path + message).encode(), out.stderr)

    def test_sigterm_finishes_in_flight_request(self):
        raw = RawUpstream()
        relay = Relay({"/": raw.port})
        try:
            idle = relay.connect()
            busy = relay.connect()
            busy.sendall(b"GET /slow HTTP/1.1\r\nHost: svc\r\n\r\n")
            raw.wait_requests(1)
            relay.proc.send_signal(signal.SIGTERM)
            head, body, _ = read_message(busy)
            self.assertEqual((status_of(head), body), (200, b"slow"))
            self.assertEqual(header_value(head, b"connection"), b"close")
            self.assertEqual(recv_until_close(idle), b"")
            self.assertEqual(relay.proc.wait(WAIT), 0)
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", relay.port), timeout=WAIT)
            idle.close()
            busy.close()
        finally:
            relay.stop()
            raw.sock.close()


if __name__ == "__main__":
    RELAY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
