"""Language models, summaries, summary jobs and retries."""

from ..content import PARTS, conflict, forbidden, invalid, not_found
from ..router import HttpError, Response
from .common import body_object, number, viewer


def register(router, emulator) -> None:
    content = emulator.content

    @router.get("/api/v1/models")
    async def models(request):
        viewer(emulator, request)
        catalogue = content.models
        value = {"models": catalogue.get("models", []), "default": catalogue.get("default"),
                 "endpoint_reachable": catalogue.get("endpoint_reachable", True)}
        if catalogue.get("detail"):
            value["detail"] = catalogue["detail"]
        return Response.json(value)

    def meeting_of(request):
        user = viewer(emulator, request)
        return user, content.visible_meeting(user, request.params["id"])

    @router.post("/api/v1/sessions/{id}/summarize")
    async def summarize(request):
        user, meeting = meeting_of(request)
        if not content.can_write(user, meeting):
            raise forbidden("Nur die Eigentümerin oder Mitglieder des Projekts dürfen zusammenfassen lassen.")
        body = body_object(request)
        artifact_id = body.get("transcript_artifact_id")
        if not isinstance(artifact_id, str) or not artifact_id:
            raise invalid("Ungültige Angaben.", "transcript_artifact_id: Text erwartet")
        artifact = next((a for a in meeting["artifacts"] if a["id"] == artifact_id), None)
        if artifact is None or artifact["type"] != "transcript":
            raise invalid("Ungültige Angaben.", "transcript_artifact_id: kein Transkript dieses Meetings")
        language = body.get("language")
        if language is not None and language not in ("de", "en"):
            raise invalid("Ungültige Angaben.", "language: de oder en")
        model = body.get("model")
        names = [m.get("name") for m in content.models.get("models", []) if isinstance(m, dict)]
        if model is not None and (not isinstance(model, str) or model not in names):
            raise HttpError(400, f"Das Modell „{model}“ ist auf dem Gerät nicht installiert.", code="unknown_model")
        if model is None and not content.models.get("endpoint_reachable", True):
            raise HttpError(503, "Der Sprachmodell-Dienst ist nicht erreichbar.")
        parts = body.get("parts", PARTS)
        if not isinstance(parts, list) or not parts or any(p not in PARTS for p in parts) or len(set(parts)) != len(parts):
            raise invalid("Ungültige Angaben.", "parts: Liste aus summary, decisions, tasks erwartet")
        prompt = body.get("custom_prompt")
        if prompt is not None and not isinstance(prompt, str):
            raise invalid("Ungültige Angaben.", "custom_prompt: Text erwartet")
        if meeting["phase"] is not None or content.aggregate(content.run_jobs(meeting)) in ("queued", "running"):
            raise conflict("Für dieses Meeting läuft schon eine Verarbeitung.", "run_active")
        run = content.start_run(meeting, [p for p in PARTS if p in parts], model=model, language=language)
        meeting["updated_at"] = content.now()
        return Response.json({"run_id": run["run_id"], "session_id": meeting["id"],
                              "model": model or content.models.get("default"),
                              "language": language or meeting["language"],
                              "jobs": [content.job_json(j) for j in run["jobs"]]}, 202)

    @router.get("/api/v1/sessions/{id}/summary")
    async def summary(request):
        _, meeting = meeting_of(request)
        stored = meeting["summary"]
        if stored is None or not (stored["summary"] or stored["decisions"] or stored["tasks"]):
            raise HttpError(404, "Zu diesem Meeting gibt es noch keine Zusammenfassung.")
        return Response.json(content.summary_json(meeting))

    @router.get("/api/v1/sessions/{id}/jobs")
    async def session_jobs(request):
        _, meeting = meeting_of(request)
        return Response.json(content.jobs_json(meeting))

    def job_visible(user, job) -> bool:
        if "users.manage" in content.rights(user):
            return True
        meeting = content.meetings.get(job["session_id"])
        return meeting is not None and content.has_content(user) and content.can_see(user, meeting)

    @router.get("/api/v1/jobs")
    async def jobs(request):
        user = viewer(emulator, request)
        if "users.manage" not in content.rights(user) and not content.has_content(user):
            raise forbidden("Dieses Konto sieht keine Aufträge.")
        params = request.query_params
        state = params.get("state")
        if state is not None and state not in ("queued", "running", "done", "failed", "cancelled"):
            raise invalid("Ungültige Abfrage.", "state: queued, running, done, failed oder cancelled")
        limit = number(request, "limit", 50, 1, 500)
        offset = number(request, "offset", 0, 0, None)
        found = [j for j in content.jobs.values() if (state is None or j["state"] == state) and job_visible(user, j)]
        found.sort(key=lambda j: (j["finished_at"] or j["created_at"], j["id"]), reverse=True)
        return Response.json({"jobs": [content.job_json(j) for j in found[offset:offset + limit]],
                              "total": len(found)})

    @router.post("/api/v1/jobs/{id}/retry")
    async def retry(request):
        user = viewer(emulator, request)
        job = content.jobs.get(request.params["id"])
        if job is None or not job_visible(user, job):
            raise not_found("Auftrag")
        meeting = content.meetings.get(job["session_id"])
        if "users.manage" not in content.rights(user) and not content.can_write(user, meeting):
            raise forbidden("Diesen Auftrag dürfen Sie nicht neu starten.")
        if job["state"] not in ("failed", "cancelled"):
            raise conflict("Nur fehlgeschlagene oder abgebrochene Aufträge lassen sich neu starten.", "job_not_failed")
        now = content.now()
        job.update({"state": "queued", "error_code": None, "error_message": None, "finished_at": None,
                    "started_at": None, "next_at": content._deadline(now), "fail": content._take_fail(job["kind"], job["session_id"])})
        if meeting is not None and meeting["run_id"] != job["run_id"]:
            meeting["run_id"] = job["run_id"]
        return Response.json(content.job_json(job), 202)
