"""Control routes for the audio upload: how the next uploads are answered, and what arrived."""

from .router import Response

BEHAVIOUR_KEYS = {"respond", "early", "count", "drop_after_bytes", "delay_per_piece"}


def register(route, emulator, bad) -> None:
    def hub():
        return emulator.upload

    def body(request):
        from .control import _body
        return _body(request)

    @route("GET", "/upload")
    async def overview(request):
        h = hub()
        return Response.json({"behaviour": h.behaviour, "attempts": h.attempts})

    @route("POST", "/upload/behaviour")
    async def behaviour(request):
        """Replaces the behaviour of the next uploads: {} is a normal appliance."""
        fields = body(request)
        unknown = set(fields) - BEHAVIOUR_KEYS
        if unknown:
            raise bad("unknown keys: " + ", ".join(sorted(unknown)))
        respond = fields.get("respond")
        if respond is not None and (not isinstance(respond, dict) or not isinstance(respond.get("status"), int)
                                    or not 200 <= respond["status"] <= 599):
            raise bad("respond: {\"status\": 200..599, \"json\"?: value, \"body\"?: text} expected")
        count = fields.get("count")
        if count is not None and (isinstance(count, bool) or not isinstance(count, int) or count < 1):
            raise bad("count: a positive whole number expected")
        for key in ("drop_after_bytes", "delay_per_piece"):
            value = fields.get(key)
            if value is not None and (isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0):
                raise bad(f"{key}: a number >= 0 expected")
        hub().behaviour = fields
        return Response.json({"behaviour": fields})

    @route("POST", "/upload/reset")
    async def reset(request):
        hub().reset()
        return Response.json({"reset": True})
