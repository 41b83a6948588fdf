"""Meetings ("sessions"): list, create, read, rename, move, delete, shares, artifacts, downloads."""

import datetime

from .. import audio
from ..content import conflict, forbidden, invalid, not_found
from ..router import Response
from .common import body_object, no_content, number, text_field, viewer

SORTS = {
    "created_desc": (lambda m: (m["created_at"], m["id"]), True),
    "created_asc": (lambda m: (m["created_at"], m["id"]), False),
    "updated_desc": (lambda m: (m["updated_at"], m["id"]), True),
    "updated_asc": (lambda m: (m["updated_at"], m["id"]), False),
    "title_asc": (lambda m: (m["title"].lower(), m["id"]), False),
}
EXPORT_PARTS = ("summary", "transcript")


def page(content, meetings, request, default_limit: int, max_limit: int) -> dict:
    limit = number(request, "limit", default_limit, 1, max_limit)
    offset = number(request, "offset", 0, 0, None)
    sort_by = request.query_params.get("sort_by") or "created_desc"
    if sort_by not in SORTS:
        raise invalid("Ungültige Abfrage.", "sort_by: einer von " + ", ".join(SORTS))
    key, reverse = SORTS[sort_by]
    ordered = sorted(meetings, key=key, reverse=reverse)
    return {"sessions": [content.meeting_json(m) for m in ordered[offset:offset + limit]],
            "total": len(ordered), "limit": limit, "offset": offset}


def default_title(now: float) -> str:
    moment = datetime.datetime.fromtimestamp(now)
    return "Aufnahme " + moment.strftime("%d.%m.") + str(moment.year) + moment.strftime(" %H:%M")


def register(router, emulator) -> None:
    content = emulator.content
    # Demo mode speaks the transcripts (when espeak-ng and sox exist); tests get the quick tones.
    spoken = audio.SpokenCache(emulator.runtime_dir) if emulator.demo and audio.can_speak() else None

    def speak_later(meeting_ids):
        for meeting_id in meeting_ids:
            meeting = content.meetings.get(meeting_id)
            if meeting is not None and content.latest(meeting, "audio") is not None:
                script = content.script(meeting)
                try:
                    spoken.start(meeting_id, script["fragments"], script["duration"], meeting["language"])
                except OSError:
                    return  # stopped before the warm-up began

    if spoken is not None:
        import threading
        warm = threading.Timer(3.0, speak_later, args=(["mtg-001", "mtg-003"],))
        warm.daemon = True
        warm.start()

    def meeting_of(request):
        user = viewer(emulator, request)
        return user, content.visible_meeting(user, request.params["id"])

    @router.get("/api/v1/sessions")
    async def list_sessions(request):
        user = viewer(emulator, request)
        meetings = content.visible_meetings(user)
        params = request.query_params
        if "project_id" in params:
            wanted = params["project_id"] or None
            meetings = [m for m in meetings if m["project_id"] == (None if wanted == "none" else wanted)]
        if params.get("status"):
            meetings = [m for m in meetings if m["status"] == params["status"]]
        if params.get("q"):
            needle = params["q"].strip().lower()
            meetings = [m for m in meetings if needle in m["title"].lower()]
        return Response.json(page(content, meetings, request, 50, 100))

    @router.post("/api/v1/sessions")
    async def create_session(request):
        user = viewer(emulator, request)
        if "recordings.create" not in content.rights(user):
            raise forbidden("Dieses Konto darf keine Aufnahmen anlegen.")
        body = body_object(request)
        title = text_field(body, "title", required=False) or default_title(content.now())
        system_audio = body.get("system_audio", False)
        if not isinstance(system_audio, bool):
            raise invalid("Ungültige Angaben.", "system_audio: true oder false erwartet")
        project_id = body.get("project_id")
        if project_id is not None and not isinstance(project_id, str):
            raise invalid("Ungültige Angaben.", "project_id: Text erwartet")
        if project_id:
            project = content.visible_project(user, project_id)
            if content.role_in(project, user["id"]) not in ("member", "lead"):
                raise forbidden("In diesem Projekt dürfen Sie keine Aufnahmen anlegen.")
        language = body.get("language") if body.get("language") in ("de", "en") else "de"
        meeting = content.add_meeting(user["id"], title, project_id=project_id or None, language=language,
                                      system_audio=system_audio, finished=False)
        if content.auto_process:
            # A client that streams audio opens its socket right after creating the meeting;
            # the first stage waits long enough for that, even at test speed.
            speed = content.stage_seconds
            content.begin_processing(meeting, hold=None if speed is None else max(2.0, 4 * speed))
        return Response.json(content.meeting_json(meeting), 201)

    @router.get("/api/v1/sessions/{id}")
    async def get_session(request):
        _, meeting = meeting_of(request)
        return Response.json(content.meeting_json(meeting))

    @router.patch("/api/v1/sessions/{id}")
    async def patch_session(request):
        user, meeting = meeting_of(request)
        body = body_object(request)
        if "title" not in body and "project_id" not in body:
            raise invalid("Nichts zu ändern.", "title oder project_id erwartet")
        title = text_field(body, "title") if "title" in body else None
        if title is not None and not content.can_write(user, meeting):
            raise forbidden("Nur die Eigentümerin oder Mitglieder des Projekts dürfen das Meeting umbenennen.")
        target = meeting["project_id"]
        if "project_id" in body:
            value = body["project_id"]
            if value is not None and not isinstance(value, str):
                raise invalid("Ungültige Angaben.", "project_id: Text oder leer erwartet")
            target = value or None
            if target != meeting["project_id"]:
                if not content.can_manage(user, meeting):
                    raise forbidden("Nur die Eigentümerin oder die Projektleitung darf das Meeting verschieben.")
                if target is not None:
                    project = content.visible_project(user, target)
                    if content.role_in(project, user["id"]) not in ("member", "lead"):
                        raise forbidden("In dieses Projekt dürfen Sie keine Meetings verschieben.")
        if title is not None:
            meeting["title"] = title
            if meeting["summary"]:
                meeting["summary"]["title"] = title
        meeting["project_id"] = target
        meeting["updated_at"] = content.now()
        return Response.json(content.meeting_json(meeting))

    @router.delete("/api/v1/sessions/{id}")
    async def delete_session(request):
        user, meeting = meeting_of(request)
        if not content.can_manage(user, meeting):
            raise forbidden("Nur die Eigentümerin oder die Projektleitung darf das Meeting löschen.")
        if meeting["phase"] in ("transcribing", "summarizing"):
            raise conflict("Das Meeting wird gerade verarbeitet und kann erst danach gelöscht werden.",
                           "session_processing")
        content.delete_meeting(meeting["id"])
        return no_content()

    # --- artifacts ---------------------------------------------------------------------------
    def artifact_json(meeting, artifact):
        return {"id": artifact["id"], "type": artifact["type"], "version": artifact["version"],
                "mime_type": artifact["mime_type"], "file_size_bytes": content.artifact_size(meeting, artifact),
                "created_at": emulator_iso(artifact["created_at"]), "metadata": artifact["metadata"]}

    def emulator_iso(seconds):
        from ..state import iso_utc
        return iso_utc(seconds)

    @router.get("/api/v1/sessions/{id}/artifacts")
    async def artifacts(request):
        _, meeting = meeting_of(request)
        return Response.json({"session_id": meeting["id"],
                              "artifacts": [artifact_json(meeting, a) for a in meeting["artifacts"]]})

    @router.get("/api/v1/sessions/{id}/artifacts/{artifact}/download")
    async def download(request):
        _, meeting = meeting_of(request)
        artifact = next((a for a in meeting["artifacts"] if a["id"] == request.params["artifact"]), None)
        if artifact is None:
            raise not_found("Artefakt")
        if artifact["type"] == "transcript":
            return Response(200, [("Content-Type", "application/json")], content.transcript_body(meeting))
        size = content.artifact_size(meeting, artifact)
        if "path" in artifact:  # an uploaded file, as received
            pieces = lambda: _file_pieces(artifact["path"])  # noqa: E731
        elif "bytes" in artifact:
            pieces = lambda: _aiter(audio.sized(artifact["bytes"]))  # noqa: E731
        elif spoken is not None:
            script = content.script(meeting)
            pieces = lambda: spoken.stream(meeting["id"], script["fragments"], script["duration"],  # noqa: E731
                                           meeting["language"])
        else:
            script = content.script(meeting)
            pieces = lambda: _aiter(audio.speech(script["fragments"], script["duration"],  # noqa: E731
                                                 meeting["script"]["seed"]))
        return Response(200, [("Content-Type", artifact["mime_type"]), ("Content-Length", str(size)),
                              ("Content-Disposition", f'attachment; filename="{_file_name(artifact["id"])}.wav"')],
                        b"", stream=pieces)

    # --- shares ------------------------------------------------------------------------------
    def share_json(user_id):
        user = content.user_by_id(user_id)
        return {"user_id": user_id, "username": user["username"] if user else user_id,
                "display_name": user.get("display_name") if user else None,
                "avatar": user.get("avatar") if user else None}

    @router.get("/api/v1/sessions/{id}/shares")
    async def shares(request):
        _, meeting = meeting_of(request)
        return Response.json({"session_id": meeting["id"], "shares": [share_json(u) for u in meeting["shares"]]})

    @router.post("/api/v1/sessions/{id}/shares")
    async def add_share(request):
        user, meeting = meeting_of(request)
        if not content.can_manage(user, meeting):
            raise forbidden("Nur die Eigentümerin oder die Projektleitung darf das Meeting teilen.")
        name = text_field(body_object(request), "username")
        other = emulator.state.user(name)
        if other is None:
            raise invalid("Diesen Nutzer gibt es nicht.", f"username: unbekannt ({name})")
        if other["id"] == meeting["owner_id"]:
            raise conflict("Das Meeting gehört diesem Nutzer bereits.", "share_owner")
        if other["id"] in meeting["shares"]:
            raise conflict("Das Meeting ist mit diesem Nutzer schon geteilt.", "already_shared")
        if not content.has_content(other):
            raise conflict("Dieses Konto sieht keine Inhalte und kann keine Meetings erhalten.", "no_content_access")
        meeting["shares"].append(other["id"])
        return Response.json(share_json(other["id"]), 201)

    @router.delete("/api/v1/sessions/{id}/shares/{user}")
    async def remove_share(request):
        user, meeting = meeting_of(request)
        target = request.params["user"]
        if target != user["id"] and not content.can_manage(user, meeting):
            raise forbidden("Nur die Eigentümerin oder die Projektleitung darf Freigaben entfernen.")
        if target not in meeting["shares"]:
            raise not_found("Freigabe")
        meeting["shares"].remove(target)
        return no_content()

    @router.post("/api/v1/sessions/{id}/export-events")
    async def export_event(request):
        _, meeting = meeting_of(request)
        parts = body_object(request).get("parts")
        if not isinstance(parts, list) or not parts or any(p not in EXPORT_PARTS for p in parts):
            raise invalid("Ungültige Angaben.", "parts: Liste aus summary, transcript erwartet")
        meeting.setdefault("exports", []).append({"at": content.now(), "parts": parts})
        return Response.json({"session_id": meeting["id"], "parts": parts}, 201)


def _file_name(text: str) -> str:
    return "".join(c if c.isascii() and (c.isalnum() or c in "-_") else "_" for c in text) or "audio"


async def _aiter(iterator):
    for piece in iterator:
        yield piece


async def _file_pieces(path: str):
    with open(path, "rb") as source:
        while True:
            piece = source.read(audio.PIECE)
            if not piece:
                return
            yield piece
