"""Checks the emulator's content API: access rules, changes seen through the control state,
processing over time, downloads, paging, administration.

Runs the real emulator process over real TLS, like test_emulator.py.
"""

import http.client
import json
import math
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_emulator import Emulator, client_context, exchange  # noqa: E402


class ContentTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator()
        cls.port = cls.emulator.port
        cls.tokens = {}

    @classmethod
    def tearDownClass(cls):
        assert cls.emulator.stop() == 0

    def setUp(self):
        self.emulator.control("POST", "/reset")
        self.tokens = {}

    def token(self, username):
        if username not in self.tokens:
            self.tokens[username] = self.emulator.control("POST", "/tokens", {"username": username})["token"]
        return self.tokens[username]

    def call(self, username, method, path, body=None):
        headers = {"Authorization": "Bearer " + self.token(username)} if username else {}
        status, headers, data = exchange(self.port, method, path, body, headers, timeout=30)
        value = json.loads(data) if data and headers.get("content-type") == "application/json" else data
        return status, value

    def state(self, meeting_id):
        return self.emulator.control("GET", "/content/meetings/" + meeting_id)

    def wait_for(self, predicate, seconds=10.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            value = predicate()
            if value:
                return value
            time.sleep(0.05)
        self.fail("condition not reached in time")


class Access(ContentTestCase):
    def test_who_may_do_what(self):
        cases = [
            # user, method, path, body, expected status
            (None, "GET", "/api/v1/sessions", None, 401),
            ("admin", "GET", "/api/v1/sessions", None, 403),
            ("admin", "GET", "/api/v1/projects", None, 403),
            ("admin", "GET", "/api/v1/sessions/mtg-001", None, 403),
            ("anna.schmidt", "GET", "/api/v1/sessions/mtg-001", None, 200),   # owner
            ("james.walker", "GET", "/api/v1/sessions/mtg-002", None, 404),   # private, not revealed
            ("anna.schmidt", "GET", "/api/v1/sessions/mtg-003", None, 200),   # shared with her
            ("marie.keller", "GET", "/api/v1/sessions/mtg-001", None, 200),   # project guest reads
            ("sophie.mueller", "GET", "/api/v1/sessions/mtg-002", None, 200),  # oversight reads all
            ("marie.keller", "PATCH", "/api/v1/sessions/mtg-001", {"title": "x"}, 403),  # guest writes nothing
            ("james.walker", "PATCH", "/api/v1/sessions/mtg-001", {"title": "Neu"}, 200),  # member renames
            ("james.walker", "PATCH", "/api/v1/sessions/mtg-001", {"project_id": ""}, 403),  # only owner/lead moves
            ("anna.schmidt", "PATCH", "/api/v1/sessions/mtg-003", {"title": "x"}, 403),  # share is read-only
            ("sophie.mueller", "DELETE", "/api/v1/sessions/mtg-002", None, 403),
            ("anna.schmidt", "PATCH", "/api/v1/sessions/mtg-001", {"title": "   "}, 422),
            ("anna.schmidt", "PATCH", "/api/v1/sessions/mtg-001", {"project_id": "prj-lager"}, 404),
            ("sophie.mueller", "POST", "/api/v1/sessions", {"title": "x"}, 403),
            ("marie.keller", "POST", "/api/v1/projects", {"name": "Neu"}, 201),
            ("sophie.mueller", "POST", "/api/v1/projects", {"name": "Neu 2"}, 403),
            ("james.walker", "PATCH", "/api/v1/projects/prj-stadtwerke", {"name": "x"}, 403),
            ("anna.schmidt", "GET", "/api/v1/projects/prj-lager", None, 404),
            ("anna.schmidt", "GET", "/api/v1/admin/users", None, 403),
            ("admin", "GET", "/api/v1/admin/users", None, 200),
            ("anna.schmidt", "POST", "/api/v1/projects/prj-vertrieb/manager", {"username": "marie.keller"}, 403),
            ("admin", "GET", "/api/v1/jobs?state=failed&limit=100", None, 200),
            ("anna.schmidt", "GET", "/api/v1/sessions?limit=0", None, 422),
            ("anna.schmidt", "GET", "/api/v1/sessions?limit=101", None, 422),
        ]
        for user, method, path, body, expected in cases:
            with self.subTest(user=user, method=method, path=path, body=body):
                status, value = self.call(user, method, path, body)
                self.assertEqual(status, expected, value)
                if status >= 400:
                    self.assertIn("detail", value)

    def test_lists_show_exactly_what_each_viewer_may_see(self):
        overview = self.emulator.control("GET", "/content")
        projects = {p["id"]: p for p in overview["projects"]}
        for user in ("anna.schmidt", "james.walker", "marie.keller", "sophie.mueller"):
            with self.subTest(user=user):
                expected = {m["id"] for m in overview["meetings"]
                            if user == "sophie.mueller" or m["owner"] == user or user in m["shares"]
                            or (m["project_id"] and user in projects[m["project_id"]]["members"])}
                seen, offset, total = [], 0, None
                while total is None or offset < total:
                    status, page = self.call(user, "GET", f"/api/v1/sessions?limit=7&offset={offset}")
                    self.assertEqual(status, 200)
                    total = page["total"]
                    seen += [m["id"] for m in page["sessions"]]
                    offset += 7
                self.assertEqual(len(seen), len(set(seen)))  # pages do not overlap
                self.assertEqual(set(seen), expected)
                created = [m["created_at"] for m in self.call(user, "GET", "/api/v1/sessions?limit=100")[1]["sessions"]]
                self.assertEqual(created, sorted(created, reverse=True))


class Changes(ContentTestCase):
    def test_rename_move_share_delete_show_in_the_content_state(self):
        status, meeting = self.call("anna.schmidt", "PATCH", "/api/v1/sessions/mtg-002",
                                    {"title": "  Budget 2027  ", "project_id": "prj-personal"})
        self.assertEqual((status, meeting["title"], meeting["project_id"]), (200, "Budget 2027", "prj-personal"))
        self.assertEqual(self.state("mtg-002")["project_id"], "prj-personal")
        self.assertEqual(self.call("anna.schmidt", "PATCH", "/api/v1/sessions/mtg-002", {"project_id": ""})[1]["project_id"], None)

        self.assertEqual(self.call("anna.schmidt", "POST", "/api/v1/sessions/mtg-002/shares", {"username": "james.walker"})[0], 201)
        self.assertEqual(self.call("anna.schmidt", "POST", "/api/v1/sessions/mtg-002/shares", {"username": "james.walker"})[0], 409)
        self.assertEqual(self.call("anna.schmidt", "POST", "/api/v1/sessions/mtg-002/shares", {"username": "admin"})[0], 409)
        self.assertEqual(self.state("mtg-002")["shares"], ["james.walker"])
        self.assertEqual(self.call("james.walker", "GET", "/api/v1/sessions/mtg-002")[0], 200)
        self.assertEqual(self.call("anna.schmidt", "DELETE", "/api/v1/sessions/mtg-002/shares/u-james")[0], 204)
        self.assertEqual(self.call("james.walker", "GET", "/api/v1/sessions/mtg-002")[0], 404)

        self.assertEqual(self.call("anna.schmidt", "DELETE", "/api/v1/sessions/mtg-002")[0], 204)
        self.assertEqual(self.emulator.control("GET", "/content/meetings/mtg-002")["status"], 404)
        self.assertEqual(self.call("anna.schmidt", "GET", "/api/v1/sessions/mtg-002")[0], 404)

    def test_project_cascade_and_last_lead(self):
        ids = [m["id"] for m in self.call("anna.schmidt", "GET", "/api/v1/projects/prj-personal/sessions?limit=200&offset=0")[1]["sessions"]]
        self.assertTrue(ids)
        status, body = self.call("anna.schmidt", "DELETE", "/api/v1/projects/prj-personal")
        self.assertEqual((status, body["detail"]["code"]), (409, "project_not_empty"))
        self.assertEqual(self.call("anna.schmidt", "PATCH", "/api/v1/projects/prj-personal/members/u-anna", {"role": "member"})[0], 409)
        for meeting_id in ids:
            self.assertEqual(self.call("anna.schmidt", "DELETE", "/api/v1/sessions/" + meeting_id)[0], 204)
        self.assertEqual(self.call("anna.schmidt", "DELETE", "/api/v1/projects/prj-personal")[0], 204)
        self.assertEqual(self.emulator.control("GET", "/content/projects/prj-personal")["status"], 404)

    def test_ids_with_slashes_and_dots_stay_one_segment(self):
        self.emulator.control("POST", "/content/meetings", {"id": "a/../b", "owner": "anna.schmidt", "audio_bytes": 300000})
        status, artifacts = self.call("anna.schmidt", "GET", "/api/v1/sessions/a%2F%2E%2E%2Fb/artifacts")
        self.assertEqual(status, 200)
        audio = next(a for a in artifacts["artifacts"] if a["type"] == "audio")
        self.assertEqual(audio["file_size_bytes"], 300000)
        status, data = self.call("anna.schmidt", "GET", "/api/v1/sessions/a%2F%2E%2E%2Fb/artifacts/a%2F..%2Fb-audio-1/download")
        self.assertEqual((status, len(data), data[:4], data[8:12]), (200, 300000, b"RIFF", b"WAVE"))


class Processing(ContentTestCase):
    def test_new_meeting_is_recorded_transcribed_and_summarised(self):
        self.emulator.control("POST", "/processing", {"stage_seconds": "hang"})
        status, meeting = self.call("anna.schmidt", "POST", "/api/v1/sessions",
                                    {"title": "Planung", "project_id": "prj-stadtwerke", "system_audio": True})
        self.assertEqual((status, meeting["status"], meeting["system_audio"]), (201, "recording", True))
        path = "/api/v1/sessions/" + meeting["id"]
        self.emulator.control("POST", "/processing", {"stage_seconds": 0.3, "fail": {
            "kind": "tasks", "error_code": "llm_output_limit", "count": 1, "session_id": meeting["id"]}})
        transcribing = self.wait_for(lambda: (lambda m: m if m.get("processing_stage") == "transcribing" else None)(self.call("anna.schmidt", "GET", path)[1]))
        self.assertTrue(transcribing["processing"])
        self.assertGreater(transcribing["processing_progress"]["total_seconds"], 0)
        self.assertEqual(self.call("anna.schmidt", "DELETE", path)[0], 409)
        self.wait_for(lambda: self.call("anna.schmidt", "GET", path)[1]["status"] == "completed")

        jobs = self.call("anna.schmidt", "GET", path + "/jobs")[1]
        self.assertEqual({k: v["state"] for k, v in jobs["parts"].items()},
                         {"summary": "done", "decisions": "done", "tasks": "failed"})
        self.assertEqual(jobs["parts"]["tasks"]["error_code"], "llm_output_limit")
        artifacts = self.call("anna.schmidt", "GET", path + "/artifacts")[1]["artifacts"]
        transcript = next(a for a in artifacts if a["type"] == "transcript")
        fragments = self.call("anna.schmidt", "GET", f"{path}/artifacts/{transcript['id']}/download")[1]
        self.assertGreater(len(fragments), 20)
        summary = self.call("anna.schmidt", "GET", path + "/summary")[1]
        self.assertTrue(summary["summary"] and summary["decisions"])
        self.assertEqual(summary["tasks"], [])
        for decision in summary["decisions"]:
            self.assertTrue(all(0 <= c < len(fragments) for c in decision["citations"]))

        status, _ = self.call("anna.schmidt", "POST", f"/api/v1/jobs/{jobs['parts']['tasks']['id']}/retry")
        self.assertEqual(status, 202)
        self.wait_for(lambda: self.call("anna.schmidt", "GET", path + "/summary")[1]["tasks"])
        self.assertEqual(self.call("anna.schmidt", "POST", f"/api/v1/jobs/{jobs['parts']['tasks']['id']}/retry")[0], 409)

        audio = next(a for a in artifacts if a["type"] == "audio")
        status, data = self.call("anna.schmidt", "GET", f"{path}/artifacts/{audio['id']}/download")
        self.assertEqual((status, len(data)), (200, audio["file_size_bytes"]))
        channels, rate, bits = struct.unpack("<HI", data[22:28]) + struct.unpack("<H", data[34:36])
        self.assertEqual((data[:4], channels, rate, bits), (b"RIFF", 1, 16000, 16))
        self.assertEqual(struct.unpack("<I", data[40:44])[0], len(data) - 44)
        samples = struct.unpack(f"<{(len(data) - 44) // 2}h", data[44:44 + (len(data) - 44) // 2 * 2])
        self.assertGreater(max(samples), 1000)  # not silence

    def test_summary_of_an_uploaded_recording_cites_its_own_fragments(self):
        # Three tones with pauses: the transcript has three sentences, the citations stay inside it.
        self.emulator.control("POST", "/processing", {"stage_seconds": 0.2})
        status, meeting = self.call("anna.schmidt", "POST", "/api/v1/sessions", {"title": "Drei Saetze"})
        self.assertEqual(status, 201)
        path = "/api/v1/sessions/" + meeting["id"]
        pcm = []
        for _ in range(3):
            pcm += [int(12000 * math.sin(2 * math.pi * 440 * i / 16000)) for i in range(8000)] + [0] * 12000
        data = struct.pack(f"<{len(pcm)}h", *pcm)
        wav = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1, 16000,
                          32000, 2, 16, b"data", len(data)) + data
        body = (b"--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"drei.wav\"\r\n"
                b"Content-Type: audio/wav\r\n\r\n" + wav + b"\r\n--B--\r\n")
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=30, context=client_context())
        connection.request("POST", path + "/upload", body=body, headers={
            "Authorization": "Bearer " + self.token("anna.schmidt"),
            "Content-Type": "multipart/form-data; boundary=B"})
        self.assertEqual(connection.getresponse().status, 202)
        connection.close()
        self.wait_for(lambda: self.call("anna.schmidt", "GET", path)[1]["status"] == "completed")
        artifacts = self.call("anna.schmidt", "GET", path + "/artifacts")[1]["artifacts"]
        transcript = next(a for a in artifacts if a["type"] == "transcript")
        fragments = self.call("anna.schmidt", "GET", f"{path}/artifacts/{transcript['id']}/download")[1]
        self.assertEqual(len(fragments), 3)
        summary = self.call("anna.schmidt", "GET", path + "/summary")[1]
        cited = [c for item in summary["decisions"] + summary["tasks"] for c in item["citations"]]
        self.assertTrue(cited)
        self.assertTrue(all(0 <= c < 3 for c in cited), cited)

    def test_summarize_rules(self):
        base = "/api/v1/sessions/mtg-009/summarize"
        self.assertEqual(self.call("lukas.becker", "GET", "/api/v1/sessions/mtg-009/summary")[0], 404)
        self.assertEqual(self.call("lukas.becker", "POST", base, {"transcript_artifact_id": "mtg-009-transcript-1", "model": "nope"})[0], 400)
        self.assertEqual(self.call("lukas.becker", "POST", base, {"transcript_artifact_id": "mtg-009-audio-1"})[0], 422)
        self.emulator.control("POST", "/processing", {"stage_seconds": "hang"})
        status, run = self.call("lukas.becker", "POST", base, {"transcript_artifact_id": "mtg-009-transcript-1", "parts": ["decisions"]})
        self.assertEqual((status, [j["kind"] for j in run["jobs"]]), (202, ["decisions"]))
        self.assertEqual(self.call("lukas.becker", "POST", base, {"transcript_artifact_id": "mtg-009-transcript-1"})[0], 409)
        listed = self.call("lukas.becker", "GET", "/api/v1/sessions/mtg-009")[1]
        self.assertEqual((listed["status"], listed["processing"], listed["job_state"]), ("completed", True, "queued"))
        self.emulator.control("POST", "/processing", {"stage_seconds": 0})
        summary = self.call("lukas.becker", "GET", "/api/v1/sessions/mtg-009/summary")[1]
        self.assertEqual((summary["run_id"], summary["summary"], summary["tasks"]), (run["run_id"], "", []))
        self.assertTrue(summary["decisions"])


class Administration(ContentTestCase):
    def test_bulk_seed_and_factory_reset(self):
        created = self.emulator.control("POST", "/content/bulk", {"count": 300, "owner": "marie.keller"})
        self.assertEqual(created["created"], 300)
        self.assertEqual(self.call("marie.keller", "GET", "/api/v1/sessions?limit=1")[1]["total"] >= 300, True)
        status, _ = self.call("admin", "POST", "/api/v1/admin/factory-reset", {"confirm": "delete", "delete_accounts": False})
        self.assertEqual(status, 422)
        status, result = self.call("admin", "POST", "/api/v1/admin/factory-reset", {"confirm": "DELETE", "delete_accounts": True})
        self.assertEqual(status, 200)
        self.assertGreaterEqual(result["deleted_rows"]["sessions"], 336)
        self.assertEqual(self.emulator.control("GET", "/content")["meetings"], [])
        remaining = {u["username"] for u in self.emulator.control("GET", "/users")["users"]}
        self.assertEqual(remaining, {"admin", "lukas.becker"})
        self.assertEqual(self.call("admin", "GET", "/api/v1/admin/users")[0], 401)  # everybody signs in again

    def test_administration_keeps_an_administrator(self):
        self.assertEqual(self.call("admin", "POST", "/api/v1/admin/users/u-admin/deactivate")[0], 409)
        self.assertEqual(self.call("admin", "POST", "/api/v1/admin/users/u-lukas/deactivate")[0], 200)
        status, body = self.call("admin", "DELETE", "/api/v1/admin/users/u-admin/groups/admin")
        self.assertEqual((status, body["detail"]["code"]), (409, "last_admin"))
        status, created = self.call("admin", "POST", "/api/v1/admin/users", {"username": "neu.kollege"})
        self.assertEqual(status, 201)
        self.assertGreaterEqual(len(created["start_password"]), 10)
        login = exchange(self.port, "POST", "/api/v1/auth/login",
                         {"username": "neu.kollege", "password": created["start_password"], "client": "device"})
        self.assertEqual(login[0], 200)
        actions = [e["action"] for e in self.call("admin", "GET", "/api/v1/admin/audit?limit=100&offset=0")[1]["entries"]]
        self.assertEqual(actions[:2], ["user.create", "user.deactivate"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
