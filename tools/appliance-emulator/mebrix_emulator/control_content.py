"""Control routes for the content: read it, seed it, shape single meetings, set processing speed."""

import datetime

from .router import Response
from .state import iso_utc

DAY = 86400.0
STAGES = ("recording", "transcribing", "summarizing", "failed", "completed", "created")
FAIL_KINDS = ("summary", "decisions", "tasks", "*", "transcription")


def parse_time(value, what, bad):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    if isinstance(value, str):
        try:
            moment = datetime.datetime.fromisoformat(value.replace("Z", "+00:00"))
        except ValueError:
            raise bad(f"{what}: ISO 8601 time expected")
        if moment.tzinfo is None:
            moment = moment.replace(tzinfo=datetime.timezone.utc)
        return moment.timestamp()
    raise bad(f"{what}: ISO 8601 time or seconds expected")


def register(route, emulator, bad) -> None:
    content = emulator.content
    state = emulator.state

    def username(user_id):
        user = content.user_by_id(user_id)
        return user["username"] if user else user_id

    def user_id_of(name, what):
        user = state.user(name) if isinstance(name, str) else None
        if user is None:
            raise bad(f"{what}: unknown user {name!r}")
        return user["id"]

    def meeting_state(m):
        summary = m["summary"]
        return {
            "id": m["id"], "title": m["title"], "owner": username(m["owner_id"]), "owner_id": m["owner_id"],
            "project_id": m["project_id"], "status": m["status"], "stage": m["stage"], "phase": m["phase"],
            "processing_error": m["processing_error"], "language": m["language"], "system_audio": m["system_audio"],
            "created_at": iso_utc(m["created_at"]), "updated_at": iso_utc(m["updated_at"]),
            "shares": [username(u) for u in m["shares"]], "run_id": m["run_id"],
            "artifacts": [{"id": a["id"], "type": a["type"], "version": a["version"],
                           "size": content.artifact_size(m, a)} for a in m["artifacts"]],
            "summary": None if summary is None else {
                "run_id": summary["run_id"], "stale": summary["stale"], "has_summary": bool(summary["summary"]),
                "decisions": len(summary["decisions"]), "tasks": len(summary["tasks"]), "model": summary["model"]},
            "exports": m.get("exports", []),
        }

    def project_state(p):
        return {"id": p["id"], "name": p["name"], "description": p["description"], "color": p["color"],
                "members": {username(u): role for u, role in p["members"].items()},
                "sessions": [m["id"] for m in content.project_meetings(p["id"])]}

    def processing_state():
        return {"stage_seconds": "hang" if content.stage_seconds is None else content.stage_seconds,
                "auto": content.auto_process, "fail": content.fail_rules}

    @route("GET", "/content")
    async def overview(request):
        content.sync()
        return Response.json({
            "meetings": [meeting_state(m) for m in content.meetings.values()],
            "projects": [project_state(p) for p in content.projects.values()],
            "jobs": [content.job_json(j) for j in content.jobs.values()],
            "audit": [content.audit_json(e) for e in content.audit],
            "groups": state.groups, "models": content.models, "processing": processing_state(),
        })

    @route("POST", "/content/reset")
    async def reset(request):
        from .control import _body
        content.reset(empty=bool(_body(request).get("empty")), settings=False)
        return Response.json({"meetings": len(content.meetings), "projects": len(content.projects)})

    @route("GET", "/content/meetings/{id}")
    async def one(request):
        content.sync()
        meeting = content.meetings.get(request.params["id"])
        if meeting is None:
            return Response.json({"error": "no such meeting"}, 404)
        return Response.json(meeting_state(meeting))

    @route("GET", "/content/projects/{id}")
    async def one_project(request):
        project = content.projects.get(request.params["id"])
        if project is None:
            return Response.json({"error": "no such project"}, 404)
        return Response.json(project_state(project))

    @route("POST", "/content/meetings")
    async def create(request):
        from .control import _body
        body = _body(request)
        meeting = _create(body, body.get("id"))
        return Response.json(meeting_state(meeting), 201)

    def _create(body, meeting_id, index=0):
        owner = user_id_of(body.get("owner", "anna.schmidt"), "owner")
        project_id = body.get("project_id")
        if project_id is not None and project_id not in content.projects:
            raise bad("project_id: unknown project")
        if meeting_id is not None and (not isinstance(meeting_id, str) or not meeting_id or meeting_id in content.meetings):
            raise bad("id: a new, non-empty text expected")
        language = body.get("language", "de")
        if language not in ("de", "en"):
            raise bad("language: de or en")
        if "created_at" in body:
            created = parse_time(body["created_at"], "created_at", bad)
        else:
            created = content.now() - float(body.get("days_ago", 0)) * DAY - index * 3600.0
        audio_bytes = body.get("audio_bytes")
        if audio_bytes is not None and (isinstance(audio_bytes, bool) or not isinstance(audio_bytes, int)
                                        or audio_bytes < 44):
            raise bad("audio_bytes: a byte count of at least 44 expected")
        segments = body.get("segments", 40)
        if isinstance(segments, bool) or not isinstance(segments, int) or not 8 <= segments <= 2000:
            raise bad("segments: 8..2000")
        stage = body.get("stage", "completed")
        if stage not in STAGES:
            raise bad("stage: one of " + ", ".join(STAGES))
        shares = [user_id_of(name, "shares") for name in body.get("shares", [])]
        title = body.get("title") or f"Meeting {len(content.meetings) + 1}"
        finished = stage == "completed"
        meeting = content.add_meeting(owner, title, meeting_id=meeting_id, project_id=project_id,
                                      created_at=created, language=language, segments=segments,
                                      shares=shares, finished=finished,
                                      summary=bool(body.get("summary", True)) and stage == "completed",
                                      system_audio=bool(body.get("system_audio", False)), audio_bytes=audio_bytes,
                                      seed=body.get("seed") if isinstance(body.get("seed"), int) else None)
        if stage == "recording":
            content.begin_processing(meeting)
        elif stage in ("transcribing", "summarizing"):
            content.begin_processing(meeting)
            content._advance(meeting, content.now())
            if stage == "summarizing":
                content._advance(meeting, content.now())
        elif stage == "failed":
            meeting.update({"status": "processing", "stage": "failed",
                            "processing_error": body.get("processing_error") or "Die Transkription ist fehlgeschlagen."})
        return meeting

    @route("POST", "/content/bulk")
    async def bulk(request):
        from .control import _body
        body = _body(request)
        count = body.get("count")
        if isinstance(count, bool) or not isinstance(count, int) or not 1 <= count <= 20000:
            raise bad("count: 1..20000")
        prefix = body.get("prefix", "bulk")
        if not isinstance(prefix, str) or not prefix:
            raise bad("prefix: a text expected")
        ids = []
        template = dict(body)
        template.setdefault("segments", 24)
        for index in range(count):
            meeting_id = f"{prefix}-{index + 1:05d}"
            if meeting_id in content.meetings:
                raise bad(f"id {meeting_id} exists already; choose another prefix")
            ids.append(_create(template, meeting_id, index).get("id"))
        return Response.json({"created": len(ids), "first": ids[0], "last": ids[-1],
                              "total_meetings": len(content.meetings)}, 201)

    @route("PATCH", "/content/meetings/{id}")
    async def patch(request):
        from .control import _body
        meeting = content.meetings.get(request.params["id"])
        if meeting is None:
            return Response.json({"error": "no such meeting"}, 404)
        body = _body(request)
        simple = {"title": str, "status": str, "processing_error": (str, type(None)), "language": str,
                  "system_audio": bool}
        for key, kind in simple.items():
            if key in body:
                if not isinstance(body[key], kind):
                    raise bad(f"{key}: wrong type")
                meeting[key] = body[key]
        if "stage" in body:
            meeting["stage"] = body["stage"]
        if "project_id" in body:
            if body["project_id"] is not None and body["project_id"] not in content.projects:
                raise bad("project_id: unknown project")
            meeting["project_id"] = body["project_id"]
        if "owner" in body:
            meeting["owner_id"] = user_id_of(body["owner"], "owner")
        if "shares" in body:
            meeting["shares"] = [user_id_of(name, "shares") for name in body["shares"]]
        for key in ("created_at", "updated_at"):
            if key in body:
                meeting[key] = parse_time(body[key], key, bad)
        if "stale" in body and meeting["summary"]:
            meeting["summary"]["stale"] = bool(body["stale"])
        if body.get("drop_summary"):
            meeting["summary"] = None
        if body.get("drop_artifacts"):
            meeting["artifacts"] = []
        return Response.json(meeting_state(meeting))

    @route("GET", "/processing")
    async def get_processing(request):
        return Response.json(processing_state())

    @route("POST", "/processing")
    async def set_processing(request):
        from .control import _body
        body = _body(request)
        if "stage_seconds" in body:
            value = body["stage_seconds"]
            if value == "hang" or value is None:
                content.set_speed(None)
            elif isinstance(value, (int, float)) and not isinstance(value, bool) and value >= 0:
                content.sync()
                content.set_speed(float(value))
            else:
                raise bad("stage_seconds: seconds >= 0 or \"hang\"")
        if "auto" in body:
            content.auto_process = bool(body["auto"])
        if "fail" in body:
            rules = body["fail"]
            rules = [rules] if isinstance(rules, dict) else rules
            if not isinstance(rules, list):
                raise bad("fail: a rule or a list of rules")
            parsed = []
            for rule in rules:
                if not isinstance(rule, dict) or rule.get("kind") not in FAIL_KINDS:
                    raise bad("fail.kind: one of " + ", ".join(FAIL_KINDS))
                count = rule.get("count")
                if count is not None and (isinstance(count, bool) or not isinstance(count, int) or count < 1):
                    raise bad("fail.count: a positive whole number or null")
                meeting = rule.get("session_id")
                if meeting is not None and not isinstance(meeting, str):
                    raise bad("fail.session_id: a meeting id expected")
                parsed.append({"kind": rule["kind"], "error_code": str(rule.get("error_code", "llm_unreachable")),
                               "count": count, "session_id": meeting})
            content.fail_rules = parsed
        content.sync()
        return Response.json(processing_state())

    @route("PUT", "/content/models")
    async def models(request):
        from .control import _body
        body = _body(request)
        if not isinstance(body.get("models", []), list):
            raise bad("models: a list expected")
        content.models = {"models": body.get("models", []), "default": body.get("default"),
                          "endpoint_reachable": body.get("endpoint_reachable", True)}
        if "detail" in body:
            content.models["detail"] = body["detail"]
        return Response.json(content.models)

    @route("GET", "/transcription")
    async def get_transcription(request):
        return Response.json(content.transcription)

    @route("POST", "/transcription")
    async def set_transcription(request):
        """The transcription service as GET /api/v1/status reports it: {"reachable", "latency_ms"}."""
        from .control import _body
        body = _body(request)
        unknown = set(body) - {"reachable", "latency_ms"}
        if unknown:
            raise bad("unknown keys: " + ", ".join(sorted(unknown)))
        if "reachable" in body and not isinstance(body["reachable"], bool):
            raise bad("reachable: true or false expected")
        latency = body.get("latency_ms", content.transcription.get("latency_ms"))
        if latency is not None and (isinstance(latency, bool) or not isinstance(latency, (int, float)) or latency < 0):
            raise bad("latency_ms: a number of at least 0 or null expected")
        content.transcription = {"reachable": body.get("reachable", content.transcription["reachable"]),
                                 "latency_ms": latency}
        return Response.json(content.transcription)
