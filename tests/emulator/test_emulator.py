"""Checks the appliance emulator itself: the sign-in contract and every control fault.

Runs the real emulator process and talks to it over real TLS and plain sockets.
"""

import base64
import hashlib
import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
EMULATOR = os.environ.get("MEBRIX_EMULATOR") or os.path.join(
    HERE, "..", "..", "tools", "appliance-emulator", "mebrix-emulator")
SEED = os.path.join(os.path.dirname(EMULATOR), "mebrix_emulator", "seed", "users.json")


def seed_password(username):
    with open(SEED, encoding="utf-8") as f:
        return next(u["password"] for u in json.load(f)["users"] if u["username"] == username)


class Emulator:
    def __init__(self, *args):
        self.process = subprocess.Popen([EMULATOR, "--listen", "127.0.0.1:0", *args],
                                        stdout=subprocess.PIPE)
        line = self.process.stdout.readline()
        if not line:
            self.process.wait()
            raise RuntimeError("the emulator did not start")
        self.info = json.loads(line)
        self.port = self.info["port"]
        self.control_url = self.info["control"]

    def control(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.control_url + path, data=data, method=method)
        try:
            with urllib.request.urlopen(request, timeout=15) as answer:
                return json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return {"status": error.code, **json.loads(error.read())}

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=10)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
        return code


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def tls_socket(port, server_name=None, timeout=5.0):
    raw = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        return client_context().wrap_socket(raw, server_hostname=server_name)
    except BaseException:
        raw.close()
        raise


def exchange(port, method, path, body=None, headers=None, server_name=None, timeout=5.0):
    """One request; (status, headers dict, body bytes)."""
    connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=timeout, context=client_context())
    try:
        if server_name:
            connection.sock = tls_socket(port, server_name, timeout)
        payload = json.dumps(body).encode() if body is not None else None
        all_headers = {"Accept": "application/json"}
        if payload is not None:
            all_headers["Content-Type"] = "application/json"
        all_headers.update(headers or {})
        connection.request(method, path, body=payload, headers=all_headers)
        answer = connection.getresponse()
        return answer.status, {k.lower(): v for k, v in answer.getheaders()}, answer.read()
    finally:
        connection.close()


def raw_exchange(port, request: bytes, timeout=5.0, server_name=None):
    """Sends raw bytes over TLS and reads until the server closes."""
    with tls_socket(port, server_name, timeout) as sock:
        sock.sendall(request)
        data = b""
        try:
            while True:
                part = sock.recv(65536)
                if not part:
                    break
                data += part
        except (ssl.SSLError, ConnectionResetError):
            pass
        return data


GET_HEALTH = b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"


class EmulatorTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator()
        cls.port = cls.emulator.port

    @classmethod
    def tearDownClass(cls):
        assert cls.emulator.stop() == 0

    def setUp(self):
        self.emulator.control("POST", "/reset")

    def login(self, username, password, client="device"):
        return exchange(self.port, "POST", "/api/v1/auth/login",
                        {"username": username, "password": password, "client": client})


class SignInContract(EmulatorTestCase):
    def test_health_answers_status_and_version(self):
        status, headers, body = exchange(self.port, "GET", "/api/v1/health")
        self.assertEqual(status, 200)
        value = json.loads(body)
        self.assertIsNotNone(value["status"])
        self.assertIsNotNone(value["version"])

    def test_login_me_and_password_change(self):
        password = seed_password("anna.schmidt")
        status, _, body = self.login("anna.schmidt", password)
        self.assertEqual(status, 200)
        answer = json.loads(body)
        self.assertTrue(answer["token"])
        self.assertTrue(answer["expires_at"].endswith("Z"))
        self.assertEqual(answer["user"]["username"], "anna.schmidt")
        bearer = {"Authorization": "Bearer " + answer["token"]}

        status, _, body = exchange(self.port, "GET", "/api/v1/auth/me", headers=bearer)
        self.assertEqual(status, 200)
        me = json.loads(body)
        self.assertIn("recordings.create", me["rights"])
        self.assertEqual(me["groups"], ["user"])

        _, _, other = self.login("anna.schmidt", password)
        other_token = json.loads(other)["token"]

        status, _, body = exchange(self.port, "POST", "/api/v1/auth/change-password",
                                   {"current_password": "falsch", "new_password": "Neues-Passwort-99"}, bearer)
        self.assertEqual((status, json.loads(body)["detail"]["code"]), (403, "current_password_wrong"))
        status, _, body = exchange(self.port, "POST", "/api/v1/auth/change-password",
                                   {"current_password": password, "new_password": "kurz"}, bearer)
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body)["detail"]["code"], "password_rejected")
        self.assertGreaterEqual(len(json.loads(body)["detail"]["problems"]), 2)
        status, _, body = exchange(self.port, "POST", "/api/v1/auth/change-password",
                                   {"current_password": password, "new_password": "Neues-Passwort-99"}, bearer)
        self.assertEqual((status, json.loads(body)), (200, {"other_sessions_ended": 1}))
        # The other sign-in ended, this one lives on; the new password works.
        status, _, _ = exchange(self.port, "GET", "/api/v1/auth/me",
                                headers={"Authorization": "Bearer " + other_token})
        self.assertEqual(status, 401)
        self.assertEqual(exchange(self.port, "GET", "/api/v1/auth/me", headers=bearer)[0], 200)
        self.assertEqual(self.login("anna.schmidt", "Neues-Passwort-99")[0], 200)

    def test_bad_credentials_and_disabled_account(self):
        cases = [("anna.schmidt", "falsch", 401, "invalid_credentials"),
                 ("niemand", "egal", 401, "invalid_credentials"),
                 ("petra.wolf", seed_password("petra.wolf"), 403, "account_disabled")]
        for username, password, expected_status, code in cases:
            with self.subTest(username=username):
                status, _, body = self.login(username, password)
                self.assertEqual(status, expected_status)
                self.assertEqual(json.loads(body)["detail"]["code"], code)

    def test_token_of_account_disabled_later(self):
        token = self.emulator.control("POST", "/tokens", {"username": "james.walker"})["token"]
        self.emulator.control("PATCH", "/users/james.walker", {"active": False})
        status, _, body = exchange(self.port, "GET", "/api/v1/auth/me",
                                   headers={"Authorization": "Bearer " + token})
        self.assertEqual((status, json.loads(body)["detail"]["code"]), (403, "account_disabled"))

    def test_lock_out_after_five_failures_for_fifteen_minutes(self):
        password = seed_password("james.walker")
        for _ in range(5):
            self.assertEqual(self.login("james.walker", "falsch")[0], 401)
        status, headers, body = self.login("james.walker", password)
        self.assertEqual(status, 429)
        self.assertIsInstance(json.loads(body)["detail"], str)
        self.assertIn("retry-after", headers)
        # Each attempt while locked extends the lock to 15 minutes from then.
        self.emulator.control("POST", "/clock", {"advance": 14 * 60})
        self.assertEqual(self.login("james.walker", password)[0], 429)
        self.emulator.control("POST", "/clock", {"advance": 14 * 60})
        self.assertEqual(self.login("james.walker", password)[0], 429)
        self.emulator.control("POST", "/clock", {"advance": 15 * 60 + 1})
        self.assertEqual(self.login("james.walker", password)[0], 200)

    def test_malformed_and_unknown(self):
        cases = [("POST", "/api/v1/auth/login", {"username": 5}, 422),
                 ("GET", "/api/v1/auth/login", None, 405),
                 ("GET", "/api/v1/nothing", None, 404),
                 ("GET", "/api/v1/auth/me", None, 401)]
        for method, path, body, expected in cases:
            with self.subTest(path=path, method=method):
                status, headers, answer = exchange(self.port, method, path, body)
                self.assertEqual(status, expected)
                self.assertIsInstance(json.loads(answer), dict)


class Records(EmulatorTestCase):
    def test_request_record_has_headers_body_query_and_sni(self):
        exchange(self.port, "POST", "/api/v1/auth/login?a=1&b=2",
                 {"username": "x", "password": "y", "client": "device"}, server_name="mebrix-demo")
        requests = self.emulator.control("GET", "/requests?clear=1")["requests"]
        self.assertEqual(len(requests), 1)
        record = requests[0]
        self.assertEqual((record["method"], record["path"], record["query"]),
                         ("POST", "/api/v1/auth/login", "a=1&b=2"))
        self.assertEqual(record["sni"], "mebrix-demo")
        self.assertEqual(record["headers"]["accept"], "application/json")
        self.assertEqual(json.loads(record["body"])["client"], "device")
        self.assertEqual(self.emulator.control("GET", "/requests")["requests"], [])

    def test_connection_that_sends_nothing_after_the_handshake(self):
        with tls_socket(self.port):
            pass
        connections = self.emulator.control("GET", "/connections?min=1&timeout=5")["connections"]
        self.assertEqual(len(connections), 1)
        self.assertEqual(connections[0]["handshake"], "ok")
        self.assertEqual(connections[0]["bytes_received"], 0)
        self.assertTrue(connections[0]["sent_nothing"])
        self.assertEqual(self.emulator.control("GET", "/requests")["requests"], [])

    def test_client_aborting_the_handshake_is_recorded_as_failed(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)  # verifies, so it rejects the self-signed certificate
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                context.wrap_socket(raw, server_hostname="mebrix-demo")
        connection = self.emulator.control("GET", "/connections?min=1")["connections"][0]
        self.assertEqual((connection["handshake"], connection["bytes_received"]), ("failed", 0))


class CertificateAndServerName(EmulatorTestCase):
    def presented_fingerprint(self, server_name=None):
        with tls_socket(self.port, server_name) as sock:
            return hashlib.sha256(sock.getpeercert(binary_form=True)).hexdigest().upper()

    def test_first_line_fingerprint_is_what_the_server_presents(self):
        fingerprint = self.emulator.info["fingerprint"]
        self.assertRegex(fingerprint, "^[0-9A-F]{64}$")
        self.assertEqual(self.presented_fingerprint(), fingerprint)

    def test_switch_certificate_and_back(self):
        switched = self.emulator.control("POST", "/certificate", {"name": "fremdes-geraet"})
        self.assertNotEqual(switched["fingerprint"], self.emulator.info["fingerprint"])
        self.assertEqual(self.presented_fingerprint(), switched["fingerprint"])
        self.emulator.control("POST", "/certificate", {"restore": True})
        self.assertEqual(self.presented_fingerprint(), self.emulator.info["fingerprint"])

    def test_required_server_name(self):
        self.emulator.control("POST", "/sni", {"require": True})
        for name in (None, "anderer-name"):
            with self.subTest(server_name=name):
                with self.assertRaisesRegex(ssl.SSLError, "UNRECOGNIZED_NAME"):
                    self.presented_fingerprint(name)
        self.assertEqual(self.presented_fingerprint("MEBRIX-demo"), self.emulator.info["fingerprint"])
        self.emulator.control("POST", "/sni", {"require": "mebrix-demo", "alert": "internal_error"})
        with self.assertRaisesRegex(ssl.SSLError, "INTERNAL_ERROR"):
            self.presented_fingerprint()
        connections = self.emulator.control("GET", "/connections?min=4")["connections"]
        self.assertEqual([c["sni"] for c in connections], [None, "anderer-name", "MEBRIX-demo", None])


class ConnectionFaults(EmulatorTestCase):
    def test_hang_in_each_phase_never_answers_the_client_hello(self):
        for phase in ("accept", "handshake"):
            with self.subTest(phase=phase):
                self.emulator.control("POST", "/connection-faults", {"phase": phase, "delay": "hang", "count": 1})
                with self.assertRaises(socket.timeout):
                    tls_socket(self.port, timeout=0.3)
                self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)

    def test_delay_then_serve(self):
        self.emulator.control("POST", "/connection-faults", {"phase": "handshake", "delay": 0.3, "count": 1})
        started = time.monotonic()
        self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_drop_reset_and_plain_bytes(self):
        cases = [({"drop": True}, (ssl.SSLError, ConnectionError, OSError)),
                 ({"reset": True}, ConnectionResetError),
                 ({"raw": "HTTP/1.1 400 Bad Request\r\n\r\n"}, ssl.SSLError)]
        for fault, error in cases:
            with self.subTest(fault=fault):
                self.emulator.control("POST", "/connection-faults", {"phase": "accept", "count": 1, **fault})
                with self.assertRaises(error):
                    tls_socket(self.port)
        self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)


class RequestFaults(EmulatorTestCase):
    def fault(self, rule):
        return self.emulator.control("POST", "/faults", rule)

    def test_replaced_answers(self):
        cases = [
            ({"status": 503, "json": {"detail": "busy"}}, 503, b'{"detail": "busy"}'),
            ({"status": 404, "headers": {"Content-Type": "text/html"}, "body": "<html>nope</html>"},
             404, b"<html>nope</html>"),
            ({"status": 200, "body": '{"status": NaN, "version": "NaN"}'}, 200, b'{"status": NaN, "version": "NaN"}'),
            ({"status": 200, "body": ""}, 200, b""),
            ({"status": 200, "body_base64": base64.b64encode(b'{"a": "\xff\xfe"}').decode()}, 200, b'{"a": "\xff\xfe"}'),
        ]
        for respond, status, body in cases:
            with self.subTest(respond=respond):
                self.fault({"match": {"path": "/api/v1/health"}, "count": 1, "respond": respond})
                self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[::2], (status, body))
        self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)

    def test_match_by_method_and_prefix_and_count(self):
        self.fault({"match": {"path_prefix": "/api/v1/auth/", "method": "GET"}, "count": 2,
                    "respond": {"status": 502, "json": {}}})
        self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)
        self.assertEqual(exchange(self.port, "POST", "/api/v1/auth/login", {})[0], 422)
        self.assertEqual(exchange(self.port, "GET", "/api/v1/auth/me")[0], 502)
        self.assertEqual(self.emulator.control("GET", "/faults")["faults"][0]["remaining"], 1)
        self.assertEqual(exchange(self.port, "GET", "/api/v1/auth/me")[0], 502)
        self.assertEqual(exchange(self.port, "GET", "/api/v1/auth/me")[0], 401)

    def test_delays_before_headers_and_body(self):
        for phase in ("headers", "body"):
            with self.subTest(phase=phase):
                self.fault({"count": 1, "delay": {phase: 0.3}})
                started = time.monotonic()
                self.assertEqual(exchange(self.port, "GET", "/api/v1/health")[0], 200)
                self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_hangs(self):
        self.fault({"count": 1, "delay": {"headers": "hang"}})
        with self.assertRaises(socket.timeout):
            exchange(self.port, "GET", "/api/v1/health", timeout=0.3)
        self.fault({"count": 1, "delay": {"body": "hang"}})
        data = b""
        with tls_socket(self.port, timeout=0.3) as sock:
            sock.sendall(GET_HEALTH)
            with self.assertRaises(socket.timeout):
                while True:
                    data += sock.recv(65536)
        self.assertTrue(data.startswith(b"HTTP/1.1 200 OK\r\n"))
        self.assertTrue(data.endswith(b"\r\n\r\n"))

    def test_broken_bodies(self):
        self.fault({"count": 1, "truncate_after": 10})
        answer = raw_exchange(self.port, GET_HEALTH)
        head, _, body = answer.partition(b"\r\n\r\n")
        self.assertEqual(len(body), 10)
        self.assertNotIn(b"Content-Length: 10\r\n", head)

        self.fault({"count": 1, "never_end": True, "trickle": 0.05})
        data = b""
        with tls_socket(self.port, timeout=5) as sock:
            sock.sendall(GET_HEALTH)
            while data.count(b"1\r\n \r\n") < 3:
                data += sock.recv(65536)
        self.assertIn(b"Transfer-Encoding: chunked", data)
        self.assertNotIn(b"\r\n0\r\n\r\n", data)

    def test_oversized_headers_and_extra_headers(self):
        self.fault({"count": 1, "header_filler": 100000, "headers": {"X-Probe": "1"}})
        answer = raw_exchange(self.port, GET_HEALTH)
        self.assertIn(b"X-Probe: 1\r\n", answer)
        self.assertIn(b"X-Filler: " + b"x" * 100000 + b"\r\n", answer)

    def test_drops(self):
        for rule in ({"drop": "before_response"}, {"drop": "before_response", "reset": True},
                     {"drop": "after_headers"}):
            with self.subTest(rule=rule):
                self.fault({"count": 1, **rule})
                answer = raw_exchange(self.port, GET_HEALTH)
                if rule["drop"] == "after_headers":
                    self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n") and answer.endswith(b"\r\n\r\n"))
                else:
                    self.assertEqual(answer, b"")

    def test_control_drop_closes_open_connections(self):
        with tls_socket(self.port, timeout=5) as sock:
            sock.sendall(b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n")  # keep-alive
            answer = b""
            while not answer.endswith(b"}"):
                answer += sock.recv(65536)
            self.assertIn(b"200 OK", answer)
            self.assertGreaterEqual(self.emulator.control("POST", "/drop")["dropped"], 1)
            with self.assertRaises((ConnectionResetError, ssl.SSLError)):
                if sock.recv(65536) == b"":
                    raise ConnectionResetError("closed")

    def test_invalid_rules_are_refused(self):
        for rule in ({"delay": {"headers": -1}}, {"drop": "sometimes"}, {"bogus": 1},
                     {"respond": {"status": "x"}}, {"count": 0}):
            with self.subTest(rule=rule):
                self.assertEqual(self.fault(rule)["status"], 400)


def ws_frame(opcode, payload=b""):
    """A masked client frame."""
    mask = os.urandom(4)
    head = bytearray([0x80 | opcode])
    if len(payload) < 126:
        head.append(0x80 | len(payload))
    elif len(payload) < 1 << 16:
        head.append(0x80 | 126)
        head += len(payload).to_bytes(2, "big")
    else:
        head.append(0x80 | 127)
        head += len(payload).to_bytes(8, "big")
    size = len(payload)
    repeated = (mask * (size // 4 + 1))[:size]
    masked = (int.from_bytes(payload, "little") ^ int.from_bytes(repeated, "little")).to_bytes(size, "little")
    return bytes(head) + mask + masked


class RecordingSocketBehaviour(EmulatorTestCase):
    """The faults of the recording WebSocket's reading side, seen from a raw client."""

    def open_recording(self, behaviour):
        self.emulator.control("POST", "/recording/reset")
        status, _, body = self.login("anna.schmidt", seed_password("anna.schmidt"))
        self.assertEqual(status, 200)
        token = json.loads(body)["token"]
        status, _, body = exchange(self.port, "POST", "/api/v1/sessions", {"title": "Takt"},
                                   headers={"Authorization": "Bearer " + token})
        self.assertEqual(status, 201)
        session_id = json.loads(body)["id"]
        self.emulator.control("POST", "/recording/behaviour", behaviour)
        sock = tls_socket(self.port, timeout=10.0)
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall(("GET /api/v1/recording/ws?token=" + token + " HTTP/1.1\r\nHost: x\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                      "Sec-WebSocket-Key: " + key + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += sock.recv(1)
        self.assertIn(b" 101 ", head.split(b"\r\n")[0])
        init = {"type": "init", "session_id": session_id, "sample_rate": 16000, "language": "de"}
        sock.sendall(ws_frame(0x1, json.dumps(init).encode()))
        return sock, session_id

    def read_some(self, sock, wait=3.0, enough=None):
        """What arrives until the server closes, `wait` passes without a byte, or `enough` bytes."""
        sock.settimeout(wait)
        data = b""
        try:
            while enough is None or len(data) < enough:
                part = sock.recv(65536)
                if not part:
                    break
                data += part
        except (socket.timeout, ssl.SSLError, ConnectionResetError):
            pass
        return data

    def test_close_after_ack_arrives_in_one_piece(self):
        sock, _ = self.open_recording({"close_after_ack": 1011})
        with sock:
            data = self.read_some(sock)
        self.assertEqual(data[0], 0x81)  # the acknowledgement ...
        ack_size = data[1]
        self.assertIn(b'"status": "recording"', data[2:2 + ack_size])
        close = data[2 + ack_size:]
        self.assertEqual(close[0], 0x88)  # ... and the close right behind it
        self.assertEqual(int.from_bytes(close[2:4], "big"), 1011)

    def test_protocol_error_right_behind_the_ack(self):
        sock, _ = self.open_recording({"garbage_after_ack": True})
        with sock:
            data = self.read_some(sock)
        self.assertEqual(data[0], 0x81)
        self.assertEqual(data[2 + data[1]:], b"\xf1\x00")  # reserved bits set

    def test_throttle_reads_at_the_set_rate(self):
        sock, session_id = self.open_recording({"throttle_kbit": 160})  # 20 000 bytes/s
        with sock:
            self.read_some(sock, wait=1.0)  # the acknowledgement
            payload = bytes(8000)
            sent_at = time.monotonic()
            for _ in range(10):  # 80 kB: about 4 s at that rate
                sock.sendall(ws_frame(0x2, payload))
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                got = self.emulator.control("GET", "/recording/sessions/" + session_id)
                if got["frames"] >= 10:
                    break
                time.sleep(0.1)
            took = time.monotonic() - sent_at
        self.assertEqual(got["float_bytes"], 80000)
        self.assertGreater(took, 2.5)

    def test_black_hole_reads_nothing_and_never_resets(self):
        sock, session_id = self.open_recording({"black_hole_after_frames": 2})
        with sock:
            self.read_some(sock, wait=1.0)
            sock.settimeout(0.2)
            payload = bytes(16000)
            written = 0
            try:
                for _ in range(2000):  # far more than TCP buffers hold
                    sock.sendall(ws_frame(0x2, payload))
                    written += len(payload)
            except socket.timeout:
                pass
            got = self.emulator.control("GET", "/recording/sessions/" + session_id)
            self.assertEqual(got["frames"], 2)
            self.assertLess(written, 2000 * len(payload))  # the writes stalled, without an error
            events = [e["event"] for e in self.emulator.control("GET", "/recording")["timeline"]]
            self.assertIn("black_hole", events)
            self.assertNotIn("dropped", events)

    def test_invalid_behaviour_values_are_refused(self):
        for body in ({"throttle_kbit": 0}, {"throttle_kbit": "x"}, {"black_hole_after_frames": -1}):
            self.assertEqual(self.emulator.control("POST", "/recording/behaviour", body)["status"], 400)


class Robustness(unittest.TestCase):
    def test_garbage_and_abrupt_clients_then_clean_shutdown(self):
        emulator = Emulator()
        try:
            port = emulator.port
            with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:  # no TLS at all
                raw.sendall(b"GET / HTTP/1.1\r\n\r\n")
                raw.recv(100)
            self.assertTrue(raw_exchange(port, b"\x00\x01garbage\r\n\r\n").startswith(b"HTTP/1.1 400"))
            with tls_socket(port) as sock:  # leaves in the middle of a body
                sock.sendall(b"POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 99\r\n\r\nab")
            with tls_socket(port) as sock:  # a head that never ends
                sock.sendall(b"GET / HTTP/1.1\r\n" + b"X: " + b"y" * 70000)
                self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 431"))
            # Connections left hanging must not delay the shutdown.
            emulator.control("POST", "/faults", {"delay": {"headers": "hang"}})
            emulator.control("POST", "/connection-faults", {"phase": "handshake", "delay": "hang", "count": 1})
            hanging = [socket.create_connection(("127.0.0.1", port), timeout=5)]
            sock = tls_socket(port)
            sock.sendall(GET_HEALTH)
            hanging.append(sock)
            emulator.control("GET", "/requests?min=1")
            started = time.monotonic()
            self.assertEqual(emulator.stop(), 0)
            self.assertLess(time.monotonic() - started, 5)
            for s in hanging:
                s.close()
        finally:
            if emulator.process.poll() is None:
                emulator.stop()

    def test_data_folder_keeps_the_certificate(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            first = Emulator("--data", folder, "--cert-name", "raum-2")
            first.stop()
            second = Emulator("--data", folder, "--cert-name", "raum-2")
            second.stop()
            self.assertEqual(first.info["fingerprint"], second.info["fingerprint"])
            self.assertEqual(second.info["name"], "raum-2")
            self.assertEqual(os.stat(os.path.join(folder, "private-key.pem")).st_mode & 0o077, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
