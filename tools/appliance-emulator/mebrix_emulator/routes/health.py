"""GET /api/v1/health: tells a client that the Mebrix service answers here."""

from ..router import Response


def register(router, emulator) -> None:
    @router.get("/api/v1/health")
    async def health(request):
        return Response.json({
            "status": "ok",
            "version": emulator.state.device.get("version", "0.0.0"),
            "device": emulator.state.device_name,
        })
