"""GET /api/v1/status: the health of the device's services, as a connection check reads it.

Derived from the emulator's own state: the language model from the model catalogue (so a default
model that `PUT /content/models` removes is reported missing), the queue from the summary jobs,
the transcription service from its control setting (`POST /transcription`).
"""

from ..router import Response
from .common import viewer

SCHEMA = 1


def status_json(emulator) -> dict:
    content = emulator.content
    catalogue = content.models
    names = [m.get("name") for m in catalogue.get("models", []) if isinstance(m, dict)]
    default = catalogue.get("default")
    transcription = content.transcription
    whisper = {"reachable": bool(transcription["reachable"])}
    if transcription["reachable"] and transcription.get("latency_ms") is not None:
        whisper["latency_ms"] = transcription["latency_ms"]
    states = [job["state"] for job in content.jobs.values()]
    return {
        "version": emulator.state.device.get("version", "0.0.0"),
        "schema": SCHEMA,
        "whisper": whisper,
        "llm": {
            "reachable": bool(catalogue.get("endpoint_reachable", True)),
            "default_model": default if isinstance(default, str) else "",
            "default_model_present": isinstance(default, str) and default in names,
        },
        "queue": {"queued": states.count("queued"), "running": states.count("running")},
    }


def register(router, emulator) -> None:
    @router.get("/api/v1/status")
    async def status(request):
        viewer(emulator, request)
        return Response.json(status_json(emulator))
