"""What the emulator saw: every request and every connection, for tests to read."""

import asyncio
import base64
import itertools
import time
from typing import Any, Dict, List
from urllib.parse import unquote_plus

# Bodies larger than this are recorded only in part (body_size keeps the real length).
BODY_RECORD_LIMIT = 1 << 20


# Query parameters whose values are secrets (the recording WebSocket carries the token there).
SECRET_PARAMETERS = ("token",)


def redact_query(query: str) -> str:
    """The query with the values of secret parameters replaced by "***"."""
    if not query:
        return query
    items = []
    for item in query.split("&"):
        name, sep, _ = item.partition("=")
        items.append(f"{name}=***" if sep and unquote_plus(name).lower() in SECRET_PARAMETERS else item)
    return "&".join(items)


def redact_target(target: str) -> str:
    path, sep, query = target.partition("?")
    return path + sep + redact_query(query) if sep else target


class Records:
    def __init__(self):
        self._requests: List[Dict[str, Any]] = []
        self._connections: List[Any] = []  # tls_server.Connection objects seen since the last clear
        self._request_ids = itertools.count(1)
        self._connection_ids = itertools.count(1)
        self._changed = asyncio.Event()

    def notify(self) -> None:
        # Wakes every waiter; they check their condition again.
        self._changed.set()
        self._changed = asyncio.Event()

    def next_connection_id(self) -> int:
        return next(self._connection_ids)

    def add_connection(self, connection) -> None:
        self._connections.append(connection)
        self.notify()

    def add_request(self, request) -> None:
        body = request.body[:BODY_RECORD_LIMIT]
        try:
            text = body.decode("utf-8") if len(request.body) <= BODY_RECORD_LIMIT else None
        except UnicodeDecodeError:
            text = None
        connection = request.connection
        self._requests.append({
            "id": next(self._request_ids),
            "connection": connection.id if connection else None,
            "time": time.time(),
            "method": request.method,
            "path": request.path,
            "query": redact_query(request.query),
            "target": redact_target(request.target),
            "version": request.version,
            "headers": {k.lower(): request.header(k) for k, _ in request.raw_headers},
            "raw_headers": [[k, v] for k, v in request.raw_headers],
            "body": text,
            "body_base64": base64.b64encode(body).decode("ascii"),
            "body_size": len(request.body),
            "sni": connection.sni if connection else None,
        })
        self.notify()

    def requests(self, clear: bool = False) -> List[Dict[str, Any]]:
        result = list(self._requests)
        if clear:
            self._requests.clear()
        return result

    def connections(self, clear: bool = False) -> List[Dict[str, Any]]:
        result = [c.describe() for c in self._connections]
        if clear:
            self._connections = []
        return result

    def closed_count(self) -> int:
        return sum(1 for c in self._connections if c.closed)

    def clear(self) -> None:
        self._requests.clear()
        self._connections = []
        self.notify()

    async def wait_for(self, condition, timeout: float) -> None:
        loop = asyncio.get_running_loop()
        deadline = loop.time() + max(0.0, timeout)
        while not condition():
            remaining = deadline - loop.time()
            if remaining <= 0:
                return
            try:
                await asyncio.wait_for(self._changed.wait(), remaining)
            except asyncio.TimeoutError:
                return
