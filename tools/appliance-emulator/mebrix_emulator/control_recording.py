"""Control routes for the live recording: behaviour of the recording WebSocket, the received audio
and events, a stale recording left on the device, and the pace of the live transcript."""

import base64

from .router import Response
from .routes.recording import LiveRecording

BEHAVIOUR_KEYS = {"silent", "refuse", "close_before_ack", "close_after_frames", "drop_after_frames",
                  "drop_before_ack", "wrong_accept", "close_after_ack", "garbage_after_ack",
                  "throttle_kbit", "black_hole_after_frames"}


def register(route, emulator, bad) -> None:
    def hub():
        return emulator.recording

    def body(request):
        from .control import _body
        return _body(request)

    @route("GET", "/recording")
    async def overview(request):
        h = hub()
        return Response.json({"active": h.active.session_id if h.active else None,
                              "behaviour": h.behaviour, "sse_interval": h.sse_interval,
                              "recordings": [r.describe() for r in h.recordings.values()],
                              "timeline": h.timeline})

    @route("POST", "/recording/behaviour")
    async def behaviour(request):
        """Replaces the behaviour of new recording sockets: {} is a normal appliance."""
        fields = body(request)
        unknown = set(fields) - BEHAVIOUR_KEYS
        if unknown:
            raise bad("unknown keys: " + ", ".join(sorted(unknown)))
        throttle = fields.get("throttle_kbit")
        if throttle is not None and (isinstance(throttle, bool) or not isinstance(throttle, (int, float))
                                     or throttle <= 0):
            raise bad("throttle_kbit: kilobits per second (> 0) expected")
        hole = fields.get("black_hole_after_frames")
        if hole is not None and (isinstance(hole, bool) or not isinstance(hole, int) or hole < 0):
            raise bad("black_hole_after_frames: a frame count (>= 0) expected")
        hub().behaviour = fields
        return Response.json({"behaviour": fields})

    @route("POST", "/recording/reset")
    async def reset(request):
        hub().reset()
        return Response.json({"reset": True})

    @route("POST", "/recording/sse")
    async def sse(request):
        interval = body(request).get("interval")
        if isinstance(interval, bool) or not isinstance(interval, (int, float)) or not 0.01 <= interval <= 10:
            raise bad("interval: seconds between 0.01 and 10 expected")
        hub().sse_interval = float(interval)
        return Response.json({"interval": hub().sse_interval})

    @route("POST", "/recording/stale")
    async def stale(request):
        """A recording left running on the device (its client went away without stopping)."""
        fields = body(request)
        session_id = fields.get("session_id") or "stale-recording"
        recording = LiveRecording(session_id, fields.get("username") or "unknown", "de", None)
        recording.ended = "dropped"
        hub().start(recording)
        return Response.json(recording.describe())

    @route("GET", "/recording/sessions/{id}")
    async def recording(request):
        found = hub().recordings.get(request.params["id"])
        if found is None:
            return Response.json({"detail": "no such recording"}, 404)
        value = found.describe()
        value["float32_base64"] = base64.b64encode(bytes(found.samples)).decode("ascii")
        value["arrivals"] = found.arrivals
        return Response.json(value)
