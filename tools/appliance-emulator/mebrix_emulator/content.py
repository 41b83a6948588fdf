"""The appliance's content: meetings, projects, shares, artifacts, summaries, jobs, audit, models.

Who may see or change what is decided here, in one place (see `Access`). Processing moves on
lazily: every API or control request first calls `sync()`, which applies the stage changes whose
time has come on the emulator's clock, so nothing runs in the background and a clock jump
(`POST /clock`) moves processing along too.
"""

import itertools
import math
import os
from typing import Any, Dict, List, Optional

from . import dialogue
from .router import HttpError
from .state import iso_utc

PARTS = ["summary", "decisions", "tasks"]
PROJECT_ROLES = ["guest", "member", "lead"]
DEFAULT_COLOR = "#7877C6"
CONTENT_RIGHTS = ("recordings.create", "oversight.read")
NEVER = math.inf

JOB_ERRORS = {
    "llm_unreachable": "Der Sprachmodell-Dienst war nicht erreichbar.",
    "llm_output_limit": "Die Antwort des Modells war zu lang und wurde abgeschnitten.",
    "transcript_missing": "Zu diesem Meeting gibt es kein Transkript.",
    "transcript_empty": "Das Transkript ist leer.",
    "llm_timeout": "Das Modell hat nicht rechtzeitig geantwortet.",
}


def not_found(what: str = "Meeting") -> HttpError:
    return HttpError(404, f"{what} nicht gefunden.")


def forbidden(message: str) -> HttpError:
    return HttpError(403, message, code="forbidden")


def conflict(message: str, code: str = "conflict") -> HttpError:
    return HttpError(409, message, code=code)


def invalid(message: str, *problems: str) -> HttpError:
    return HttpError(422, message, code="validation_error", problems=list(problems) or [message])


class Content:
    def __init__(self, state, demo: bool = False):
        self.state = state
        self.demo = demo
        self.reset()

    # --- set-up ------------------------------------------------------------------------------
    def reset(self, empty: bool = False, settings: bool = True) -> None:
        if settings:
            self.stage_seconds: Optional[float] = 8.0 if self.demo else 0.5
            self.auto_process = True
            # The transcription service as GET /api/v1/status reports it (control POST /transcription).
            self.transcription: Dict[str, Any] = {"reachable": True, "latency_ms": 42}
        self.meetings: Dict[str, Dict[str, Any]] = {}
        self.projects: Dict[str, Dict[str, Any]] = {}
        self.jobs: Dict[str, Dict[str, Any]] = {}
        self.audit: List[Dict[str, Any]] = []
        self.models = {"models": [], "default": None, "endpoint_reachable": True}
        self.preferences: Dict[str, Dict[str, Any]] = {}
        self._ids = itertools.count(1)
        self._scripts: Dict[str, Dict[str, Any]] = {}
        self.fail_rules = []
        if not empty:
            from . import demo_data
            demo_data.seed(self)

    def new_id(self, prefix: str) -> str:
        return f"{prefix}-{next(self._ids):05d}"

    def now(self) -> float:
        return self.state.now()

    # --- users -------------------------------------------------------------------------------
    def user_by_id(self, user_id: Optional[str]) -> Optional[Dict[str, Any]]:
        return next((u for u in self.state.users if u["id"] == user_id), None)

    def public_user(self, user_id: Optional[str]) -> Optional[Dict[str, Any]]:
        user = self.user_by_id(user_id)
        if user is None:
            return None
        return {"id": user["id"], "username": user["username"], "display_name": user.get("display_name"),
                "avatar": user.get("avatar")}

    def rights(self, user) -> List[str]:
        return self.state.rights_of(user)

    def has_content(self, user) -> bool:
        rights = self.rights(user)
        return any(r in rights for r in CONTENT_RIGHTS)

    def oversees(self, user) -> bool:
        return "oversight.read" in self.rights(user)

    def require_content(self, user) -> None:
        if not self.has_content(user):
            raise forbidden("Dieses Konto verwaltet das Gerät und sieht keine Inhalte.")

    # --- projects ----------------------------------------------------------------------------
    def role_in(self, project: Optional[Dict[str, Any]], user_id: str) -> Optional[str]:
        if project is None:
            return None
        return project["members"].get(user_id)

    def project_visible(self, user, project) -> bool:
        return self.oversees(user) or self.role_in(project, user["id"]) is not None

    def visible_project(self, user, project_id: str) -> Dict[str, Any]:
        self.require_content(user)
        project = self.projects.get(project_id)
        if project is None or not self.project_visible(user, project):
            raise not_found("Projekt")
        return project

    def leads_project(self, user, project) -> bool:
        return self.role_in(project, user["id"]) == "lead"

    def project_meetings(self, project_id: str) -> List[Dict[str, Any]]:
        return [m for m in self.meetings.values() if m["project_id"] == project_id]

    # --- meeting access ----------------------------------------------------------------------
    def can_see(self, user, meeting) -> bool:
        if self.oversees(user) or meeting["owner_id"] == user["id"] or user["id"] in meeting["shares"]:
            return True
        return self.role_in(self.projects.get(meeting["project_id"]), user["id"]) is not None

    def can_write(self, user, meeting) -> bool:
        """Rename, summarise: the owner and the project's members and leads (guests only read)."""
        if meeting["owner_id"] == user["id"]:
            return True
        return self.role_in(self.projects.get(meeting["project_id"]), user["id"]) in ("member", "lead")

    def can_manage(self, user, meeting) -> bool:
        """Move, detach, share, delete: the owner and the leads of the meeting's project."""
        if meeting["owner_id"] == user["id"]:
            return True
        return self.role_in(self.projects.get(meeting["project_id"]), user["id"]) == "lead"

    def visible_meeting(self, user, meeting_id: str) -> Dict[str, Any]:
        self.require_content(user)
        meeting = self.meetings.get(meeting_id)
        if meeting is None or not self.can_see(user, meeting):
            raise not_found()
        return meeting

    def visible_meetings(self, user) -> List[Dict[str, Any]]:
        self.require_content(user)
        if self.oversees(user):
            return list(self.meetings.values())
        uid = user["id"]
        member_of = {p["id"] for p in self.projects.values() if uid in p["members"]}
        return [m for m in self.meetings.values()
                if m["owner_id"] == uid or uid in m["shares"] or m["project_id"] in member_of]

    # --- meetings ----------------------------------------------------------------------------
    def add_meeting(self, owner_id: str, title: str, *, meeting_id: Optional[str] = None,
                    project_id: Optional[str] = None, created_at: Optional[float] = None,
                    language: str = "de", topic: Optional[Dict[str, Any]] = None, seed: Optional[int] = None,
                    speakers: Optional[List[str]] = None, segments: int = 60, system_audio: bool = False,
                    shares: Optional[List[str]] = None, finished: bool = True, summary: bool = True,
                    audio_bytes: Optional[int] = None) -> Dict[str, Any]:
        created = self.now() if created_at is None else created_at
        meeting_id = meeting_id or self.new_id("mtg")
        index = len(self.meetings)
        meeting = {
            "id": meeting_id, "title": title, "owner_id": owner_id, "project_id": project_id,
            "created_at": created, "updated_at": created, "status": "created", "stage": None,
            "processing_error": None, "system_audio": system_audio, "language": language,
            "shares": list(shares or []), "artifacts": [], "summary": None, "run_id": None,
            "phase": None, "next_at": NEVER, "phase_started": created,
            "script": {"seed": seed if seed is not None else 1000 + index, "language": language,
                       "topic": topic or dialogue.topic_for(language, index), "segments": segments,
                       "speakers": speakers or self._speakers_for(owner_id, project_id)},
        }
        self.meetings[meeting_id] = meeting
        if finished:
            self.finish_recording(meeting, created, audio_bytes)
            meeting["status"] = "completed"
            meeting["updated_at"] = created + self.script(meeting)["duration"] + 120
            if summary:
                self.store_summary(meeting, PARTS, model=self.models.get("default"), at=meeting["updated_at"])
        return meeting

    def _speakers_for(self, owner_id, project_id) -> List[str]:
        names = []
        owner = self.user_by_id(owner_id)
        if owner:
            names.append(owner.get("display_name") or owner["username"])
        project = self.projects.get(project_id)
        if project:
            for uid in project["members"]:
                user = self.user_by_id(uid)
                if user and uid != owner_id:
                    names.append(user.get("display_name") or user["username"])
        for extra in ("Jonas Richter", "Claire Dubois", "Mehmet Yilmaz"):
            if len(names) >= 3:
                break
            names.append(extra)
        return names[:4]

    def script(self, meeting) -> Dict[str, Any]:
        """The meeting's transcript, decisions, tasks and summary text, rebuilt from its seed."""
        cached = self._scripts.get(meeting["id"])
        if cached is None:
            s = meeting["script"]
            cached = dialogue.build(s["seed"], s["language"], s["topic"], s["speakers"], s["segments"])
            self._scripts[meeting["id"]] = cached
        return cached

    def finish_recording(self, meeting, at: float, audio_bytes: Optional[int] = None) -> None:
        """Adds the transcript and the audio artifacts."""
        script = self.script(meeting)
        transcript = {"id": f"{meeting['id']}-transcript-1", "type": "transcript", "version": 1,
                      "mime_type": "application/json", "created_at": at,
                      "metadata": {"language": meeting["language"], "segments": len(script["fragments"]),
                                   "duration": script["duration"]}}
        audio = {"id": f"{meeting['id']}-audio-1", "type": "audio", "version": 1, "mime_type": "audio/wav",
                 "created_at": at, "metadata": {"duration": script["duration"], "sample_rate": 16000, "channels": 1}}
        if audio_bytes is not None:
            audio["bytes"] = audio_bytes
            audio["metadata"]["duration"] = round(max(0, audio_bytes - 44) / 32000, 3)
        upload = meeting.get("upload") or meeting.get("live_audio")
        if upload is not None:
            # An uploaded file or a live recording's received audio is the meeting's audio; its
            # transcript comes from it.
            audio.update({"path": upload["path"], "bytes": upload["size"], "mime_type": upload["mime"]})
            audio["metadata"] = {"duration": upload["duration"], "file_name": upload["filename"]}
            transcript["metadata"].update({"segments": len(upload["fragments"]), "duration": upload["duration"]})
        meeting["artifacts"] = [a for a in meeting["artifacts"] if a["type"] not in ("transcript", "audio")]
        meeting["artifacts"] += [transcript, audio]

    def artifact_size(self, meeting, artifact) -> int:
        if artifact["type"] == "audio":
            if "bytes" in artifact:
                return artifact["bytes"]
            from . import audio
            return audio.HEADER_BYTES + audio.data_bytes_for(artifact["metadata"]["duration"])
        return len(self.transcript_body(meeting))

    def transcript_fragments(self, meeting) -> List[Dict[str, Any]]:
        created = meeting["created_at"]
        received = meeting.get("upload") or meeting.get("live_audio")
        if received is not None:
            return [{"text": f["text"], "offset_sec": f["offset_sec"], "chunk_index": f["chunk_index"],
                     "wallclock": iso_utc(created + f["offset_sec"]), "language": f["language"], "speaker": None}
                    for f in received["fragments"]]
        return [{"text": f["text"], "offset_sec": f["offset_sec"], "chunk_index": f["chunk_index"],
                 "wallclock": iso_utc(created + f["offset_sec"]), "language": f["language"], "speaker": f["speaker"]}
                for f in self.script(meeting)["fragments"]]

    def transcript_body(self, meeting) -> bytes:
        import json
        return json.dumps(self.transcript_fragments(meeting), ensure_ascii=False).encode("utf-8")

    def latest(self, meeting, kind: str) -> Optional[Dict[str, Any]]:
        found = [a for a in meeting["artifacts"] if a["type"] == kind]
        return max(found, key=lambda a: a["version"]) if found else None

    # --- summaries ---------------------------------------------------------------------------
    def store_summary(self, meeting, parts, model=None, language=None, run_id=None, at=None) -> None:
        script = self.script(meeting)
        at = self.now() if at is None else at
        transcript = self.latest(meeting, "transcript")
        summary = meeting["summary"] or {"summary": "", "decisions": [], "tasks": []}
        summary.update({"run_id": run_id or summary.get("run_id") or self.new_id("run"),
                        "model": model or summary.get("model") or self.models.get("default"),
                        "language": language or meeting["language"], "created_at": at, "stale": False,
                        "source_transcript_artifact_id": transcript["id"] if transcript else None,
                        "title": meeting["title"]})
        base = meeting["id"]
        cite = self._citations_for(meeting, script)
        if "summary" in parts:
            summary["summary"] = script["summary"]
        if "decisions" in parts:
            summary["decisions"] = [{"id": f"{base}-d{i + 1}", **d, "citations": cite(d["citations"])}
                                    for i, d in enumerate(script["decisions"])]
        if "tasks" in parts:
            summary["tasks"] = [{"id": f"{base}-t{i + 1}", **t, "citations": cite(t["citations"])}
                                for i, t in enumerate(script["tasks"])]
        meeting["summary"] = summary

    @staticmethod
    def _citations_for(meeting, script):
        """Citations index the meeting's own transcript. A recorded or uploaded meeting's transcript
        comes from its audio, not from the script: the script's lines are spread over its fragments."""
        received = meeting.get("upload") or meeting.get("live_audio")
        if received is None:
            return list
        count = len(received["fragments"])
        lines = max(1, len(script["fragments"]))
        return lambda citations: sorted({min(count - 1, c * count // lines) for c in citations}) if count else []

    def summary_json(self, meeting) -> Dict[str, Any]:
        s = meeting["summary"]
        return {"run_id": s["run_id"], "title": s["title"], "model": s["model"], "language": s["language"],
                "source_transcript_artifact_id": s["source_transcript_artifact_id"],
                "created_at": iso_utc(s["created_at"]), "summary": s["summary"], "stale": s["stale"],
                "decisions": [{"id": d["id"], "text": d["text"], "citations": d["citations"]} for d in s["decisions"]],
                "tasks": [{"id": t["id"], "text": t["text"], "citations": t["citations"], "assignee": t.get("assignee", ""),
                           "due": t.get("due", "")} for t in s["tasks"]]}

    # --- jobs --------------------------------------------------------------------------------
    def start_run(self, meeting, parts, model=None, language=None, at=None,
                  fail: Optional[Dict[str, str]] = None) -> Dict[str, Any]:
        """Queues one job per part; they move on with the processing speed."""
        at = self.now() if at is None else at
        run_id = self.new_id("run")
        meeting["run_id"] = run_id
        jobs = []
        for kind in parts:
            job = {"id": self.new_id("job"), "session_id": meeting["id"], "run_id": run_id, "kind": kind,
                   "state": "queued", "attempts": 0, "error_code": None, "error_message": None,
                   "created_at": at, "started_at": None, "finished_at": None, "owner_id": meeting["owner_id"],
                   "model": model or self.models.get("default"), "language": language or meeting["language"],
                   "fail": (fail or {}).get(kind) or self._take_fail(kind, meeting["id"]), "next_at": self._deadline(at)}
            self.jobs[job["id"]] = job
            jobs.append(job)
        return {"run_id": run_id, "jobs": jobs}

    def _take_fail(self, kind: str, meeting_id: str) -> Optional[str]:
        for rule in self.fail_rules:
            if rule.get("session_id") not in (None, meeting_id):
                continue
            if rule["kind"] in (kind, "*") and rule["count"] != 0:
                if rule["count"] is not None:
                    rule["count"] -= 1
                return rule["error_code"]
        return None

    def _deadline(self, start: float) -> float:
        return NEVER if self.stage_seconds is None else start + self.stage_seconds / 2

    def failed_job(self, meeting, kind, error_code, run_id, at) -> Dict[str, Any]:
        job = {"id": self.new_id("job"), "session_id": meeting["id"], "run_id": run_id, "kind": kind,
               "state": "failed", "attempts": 3, "error_code": error_code, "error_message": JOB_ERRORS.get(error_code),
               "created_at": at, "started_at": at + 5, "finished_at": at + 40, "owner_id": meeting["owner_id"],
               "model": self.models.get("default"), "language": meeting["language"], "fail": None, "next_at": NEVER}
        self.jobs[job["id"]] = job
        return job

    def run_jobs(self, meeting) -> List[Dict[str, Any]]:
        return [j for j in self.jobs.values() if j["session_id"] == meeting["id"] and j["run_id"] == meeting["run_id"]]

    @staticmethod
    def aggregate(jobs) -> Optional[str]:
        states = {j["state"] for j in jobs}
        for state in ("running", "queued", "failed", "cancelled", "done"):
            if state in states:
                return state
        return None

    def job_json(self, job, full: bool = True) -> Dict[str, Any]:
        value = {"id": job["id"], "kind": job["kind"], "run_id": job["run_id"], "state": job["state"],
                 "attempts": job["attempts"], "error_code": job["error_code"], "error_message": job["error_message"],
                 "created_at": iso_utc(job["created_at"]),
                 "started_at": iso_utc(job["started_at"]) if job["started_at"] else None,
                 "finished_at": iso_utc(job["finished_at"]) if job["finished_at"] else None}
        if full:
            value.update({"session_id": job["session_id"], "owner_id": job["owner_id"], "model": job["model"]})
        return value

    def jobs_json(self, meeting) -> Dict[str, Any]:
        current = self.run_jobs(meeting)
        every = sorted((j for j in self.jobs.values() if j["session_id"] == meeting["id"]),
                       key=lambda j: (j["created_at"], j["id"]))
        return {"session_id": meeting["id"], "run_id": meeting["run_id"], "state": self.aggregate(current),
                "parts": {j["kind"]: self.job_json(j, full=False) for j in current},
                "jobs": [self.job_json(j) for j in every]}

    # --- processing --------------------------------------------------------------------------
    def begin_processing(self, meeting, hold: Optional[float] = None) -> None:
        """The meeting records for one stage (or `hold` seconds), then transcribes, then summarises."""
        now = self.now()
        wait = self.stage_seconds if hold is None else hold
        meeting.update({"status": "recording", "phase": "recording", "phase_started": now,
                        "next_at": NEVER if self.stage_seconds is None else now + wait})

    def set_speed(self, seconds: Optional[float]) -> None:
        self.stage_seconds = seconds
        now = self.now()
        for meeting in self.meetings.values():
            if meeting["phase"] in ("recording", "transcribing"):
                meeting["phase_started"] = now
                meeting["next_at"] = NEVER if seconds is None else now + seconds
        for job in self.jobs.values():
            if job["state"] in ("queued", "running"):
                job["next_at"] = self._deadline(now)

    def sync(self) -> None:
        now = self.now()
        for meeting in list(self.meetings.values()):
            while meeting["phase"] in ("recording", "transcribing") and meeting["next_at"] <= now:
                self._advance(meeting, meeting["next_at"])
        changed = []
        for job in list(self.jobs.values()):
            while job["state"] in ("queued", "running") and job["next_at"] <= now:
                at = job["next_at"]
                if job["state"] == "queued":
                    job.update({"state": "running", "started_at": at, "attempts": job["attempts"] + 1,
                                "next_at": self._deadline(at)})
                elif job["fail"]:
                    job.update({"state": "failed", "finished_at": at, "error_code": job["fail"],
                                "error_message": JOB_ERRORS.get(job["fail"], job["fail"]), "next_at": NEVER, "fail": None})
                    changed.append((at, job, False))
                else:
                    job.update({"state": "done", "finished_at": at, "next_at": NEVER})
                    changed.append((at, job, True))
        for at, job, done in sorted(changed, key=lambda c: c[0]):
            meeting = self.meetings.get(job["session_id"])
            if meeting is None:
                continue
            if done:
                self.store_summary(meeting, [job["kind"]], model=job["model"], language=job["language"],
                                   run_id=job["run_id"], at=at)
            if meeting["phase"] == "summarizing" and self.aggregate(self.run_jobs(meeting)) not in ("queued", "running"):
                meeting.update({"phase": None, "stage": None, "status": "completed", "updated_at": at})

    def _advance(self, meeting, at: float) -> None:
        following = NEVER if self.stage_seconds is None else at + self.stage_seconds
        if meeting["phase"] == "recording":
            meeting.update({"phase": "transcribing", "status": "processing", "stage": "transcribing",
                            "phase_started": at, "next_at": following, "updated_at": at})
            return
        failure = self._take_fail("transcription", meeting["id"])
        if failure:
            meeting.update({"phase": None, "stage": "failed", "status": "processing", "next_at": NEVER,
                            "processing_error": JOB_ERRORS.get(failure, failure), "updated_at": at})
            return
        self.finish_recording(meeting, at)
        meeting.update({"phase": "summarizing", "stage": "summarizing", "next_at": NEVER, "updated_at": at})
        self.start_run(meeting, PARTS, at=at)

    def progress(self, meeting) -> Optional[Dict[str, float]]:
        if meeting["phase"] != "transcribing":
            return None
        # A recorded or uploaded meeting is as long as its audio, not its script.
        received = meeting.get("upload") or meeting.get("live_audio")
        total = received["duration"] if received is not None else self.script(meeting)["duration"]
        if self.stage_seconds in (None, 0):
            done = 0.0
        else:
            done = min(1.0, (self.now() - meeting["phase_started"]) / self.stage_seconds) * total
        return {"done_seconds": round(done, 1), "total_seconds": total}

    # --- JSON --------------------------------------------------------------------------------
    def meeting_json(self, meeting) -> Dict[str, Any]:
        value = {
            "id": meeting["id"], "title": meeting["title"], "status": meeting["status"],
            "system_audio": meeting["system_audio"],
            "processing": False,
            "processing_stage": meeting["stage"], "processing_error": meeting["processing_error"],
            "created_at": iso_utc(meeting["created_at"]), "updated_at": iso_utc(meeting["updated_at"]),
            "project_id": meeting["project_id"], "owner_id": meeting["owner_id"],
            "owner": self.public_user(meeting["owner_id"]),
            "metadata": {"language": meeting["language"]}, "artifact_count": len(meeting["artifacts"]),
        }
        progress = self.progress(meeting)
        if progress:
            value["processing_progress"] = progress
        if meeting["run_id"]:
            value["job_state"] = self.aggregate(self.run_jobs(meeting))
        # Busy while the pipeline runs and while a summary run started later is queued or running.
        value["processing"] = (meeting["phase"] in ("transcribing", "summarizing")
                               or value.get("job_state") in ("queued", "running"))
        return value

    def project_json(self, project) -> Dict[str, Any]:
        return {"id": project["id"], "name": project["name"], "description": project["description"],
                "color": project["color"], "session_count": len(self.project_meetings(project["id"])),
                "member_count": len(project["members"]), "created_at": iso_utc(project["created_at"]),
                "updated_at": iso_utc(project["updated_at"])}

    def add_project(self, name, owner_id=None, description="", color=DEFAULT_COLOR, project_id=None,
                    members=None, created_at=None) -> Dict[str, Any]:
        created = self.now() if created_at is None else created_at
        project = {"id": project_id or self.new_id("prj"), "name": name, "description": description,
                   "color": color or DEFAULT_COLOR, "created_at": created, "updated_at": created,
                   "members": dict(members or ({owner_id: "lead"} if owner_id else {}))}
        self.projects[project["id"]] = project
        return project

    # --- audit -------------------------------------------------------------------------------
    def log(self, actor, action: str, action_text: str, target: Optional[str] = None,
            target_kind: Optional[str] = None, target_label: Optional[str] = None, detail=None, at=None) -> None:
        self.audit.append({"id": len(self.audit) + 1, "at": self.now() if at is None else at,
                           "actor_id": actor["id"] if actor else "", "action": action, "action_text": action_text,
                           "target": target, "target_kind": target_kind, "target_label": target_label,
                           "detail": detail})

    def audit_json(self, entry) -> Dict[str, Any]:
        return {"id": entry["id"], "at": iso_utc(entry["at"]), "actor_id": entry["actor_id"],
                "actor": self.public_user(entry["actor_id"]), "action": entry["action"],
                "action_text": entry["action_text"], "target": entry["target"], "target_kind": entry["target_kind"],
                "target_label": entry["target_label"], "detail": entry["detail"]}

    # --- deletion ----------------------------------------------------------------------------
    def delete_meeting(self, meeting_id: str) -> None:
        gone = self.meetings.pop(meeting_id, None)
        for key in ("upload", "live_audio"):
            if gone is not None and gone.get(key) is not None:
                try:
                    os.remove(gone[key]["path"])
                except OSError:
                    pass
        self._scripts.pop(meeting_id, None)
        for job_id in [j for j, job in self.jobs.items() if job["session_id"] == meeting_id]:
            del self.jobs[job_id]
