"""Checks the emulator's device status (GET /api/v1/status) and its transcription control.

The status is derived from the model catalogue and the job queue, so a test that changes the
catalogue sees "model missing" without any switch of its own. Runs the real emulator process over
real TLS, like test_emulator.py.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_emulator import Emulator, exchange  # noqa: E402

DEFAULT_MODEL = "llama3.1:8b-instruct-q4"


class StatusTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator()
        cls.port = cls.emulator.port

    @classmethod
    def tearDownClass(cls):
        assert cls.emulator.stop() == 0

    def setUp(self):
        self.emulator.control("POST", "/reset")

    def status(self, username="anna.schmidt"):
        headers = {}
        if username:
            token = self.emulator.control("POST", "/tokens", {"username": username})["token"]
            headers["Authorization"] = "Bearer " + token
        code, answer_headers, data = exchange(self.port, "GET", "/api/v1/status", None, headers, timeout=30)
        return code, json.loads(data) if data else None

    def test_a_fresh_device_is_ready(self):
        code, status = self.status()
        self.assertEqual(code, 200)
        self.assertEqual(status["version"], "0.3.1")
        self.assertEqual(status["schema"], 1)
        self.assertEqual(status["whisper"], {"reachable": True, "latency_ms": 42})
        self.assertEqual(status["llm"], {"reachable": True, "default_model": DEFAULT_MODEL,
                                         "default_model_present": True})
        self.assertEqual(set(status["queue"]), {"queued", "running"})

    def test_needs_an_active_account(self):
        self.assertEqual(self.status(None)[0], 401)
        token = self.emulator.control("POST", "/tokens", {"username": "anna.schmidt"})["token"]
        self.emulator.control("PATCH", "/users/anna.schmidt", {"active": False})
        code, _, data = exchange(self.port, "GET", "/api/v1/status", None,
                                 {"Authorization": "Bearer " + token}, timeout=30)
        self.assertEqual((code, json.loads(data)["detail"]["code"]), (403, "account_disabled"))
        # Accounts without content rights still read the status (it names no content).
        self.assertEqual(self.status("admin")[0], 200)

    def test_the_language_model_follows_the_catalogue(self):
        cases = [
            # catalogue, expected "llm"
            ({"models": [{"name": "gemma2:2b"}], "default": DEFAULT_MODEL, "endpoint_reachable": True},
             {"reachable": True, "default_model": DEFAULT_MODEL, "default_model_present": False}),
            ({"models": [{"name": "gemma2:2b"}], "default": "gemma2:2b", "endpoint_reachable": False},
             {"reachable": False, "default_model": "gemma2:2b", "default_model_present": True}),
            ({"models": [], "default": None},
             {"reachable": True, "default_model": "", "default_model_present": False}),
        ]
        for catalogue, expected in cases:
            with self.subTest(catalogue=catalogue):
                self.emulator.control("PUT", "/content/models", catalogue)
                self.assertEqual(self.status()[1]["llm"], expected)

    def test_the_transcription_control(self):
        changed = self.emulator.control("POST", "/transcription", {"reachable": False})
        self.assertEqual(changed, {"reachable": False, "latency_ms": 42})
        # An unreachable service has no latency to report.
        self.assertEqual(self.status()[1]["whisper"], {"reachable": False})
        self.emulator.control("POST", "/transcription", {"reachable": True, "latency_ms": 1250})
        self.assertEqual(self.status()[1]["whisper"], {"reachable": True, "latency_ms": 1250})
        self.emulator.control("POST", "/transcription", {"latency_ms": None})
        self.assertEqual(self.status()[1]["whisper"], {"reachable": True})
        self.assertEqual(self.emulator.control("GET", "/transcription"), {"reachable": True, "latency_ms": None})
        for bad in ({"reachable": "no"}, {"latency_ms": -1}, {"latency_ms": True}, {"speed": 1}):
            with self.subTest(bad=bad):
                self.assertEqual(self.emulator.control("POST", "/transcription", bad)["status"], 400)
        self.emulator.control("POST", "/reset")
        self.assertEqual(self.status()[1]["whisper"], {"reachable": True, "latency_ms": 42})

    def test_the_queue_counts_the_summary_jobs(self):
        self.emulator.control("POST", "/processing", {"stage_seconds": "hang"})
        before = self.status("lukas.becker")[1]["queue"]
        token = self.emulator.control("POST", "/tokens", {"username": "lukas.becker"})["token"]
        code, _, _ = exchange(self.port, "POST", "/api/v1/sessions/mtg-009/summarize",
                              {"transcript_artifact_id": "mtg-009-transcript-1"},
                              {"Authorization": "Bearer " + token}, timeout=30)
        self.assertEqual(code, 202)
        after = self.status("lukas.becker")[1]["queue"]
        self.assertEqual(after, {"queued": before["queued"] + 3, "running": before["running"]})
        jobs = self.emulator.control("GET", "/content")["jobs"]
        states = [job["state"] for job in (jobs.values() if isinstance(jobs, dict) else jobs)]
        self.assertEqual(after, {"queued": states.count("queued"), "running": states.count("running")})


if __name__ == "__main__":
    unittest.main(verbosity=2)
