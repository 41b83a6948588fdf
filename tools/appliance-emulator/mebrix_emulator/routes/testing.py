"""Routes that exist only for tests and benchmarks of the client's transport."""

from ..router import HttpError, Response

BLOB_LIMIT = 4 * 1024 * 1024 * 1024
_PIECE = bytes(range(256)) * 256  # 64 KiB of a fixed pattern


def register(router, emulator) -> None:
    @router.get("/api/v1/test/blob")
    async def blob(request):
        """N bytes of a fixed pattern with a Content-Length, streamed, never held in memory."""
        try:
            size = int(request.query_params.get("bytes", "0"))
        except ValueError:
            raise HttpError(422, "bytes: a whole number expected")
        if size < 0 or size > BLOB_LIMIT:
            raise HttpError(422, "bytes: out of range")

        async def pieces():
            left = size
            while left > 0:
                part = _PIECE if left >= len(_PIECE) else _PIECE[:left]
                left -= len(part)
                yield part

        return Response(200, [("Content-Type", "application/octet-stream"),
                              ("Content-Length", str(size))], b"", stream=pieces)
