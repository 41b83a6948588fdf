"""Requests, responses and path routing shared by the appliance API and the control interface."""

import json
import re
from dataclasses import dataclass, field
from typing import Any, AsyncIterator, Awaitable, Callable, Dict, List, Optional, Tuple
from urllib.parse import parse_qsl, unquote

REASONS = {
    100: "Continue", 101: "Switching Protocols", 200: "OK", 201: "Created", 202: "Accepted",
    204: "No Content", 206: "Partial Content", 301: "Moved Permanently", 302: "Found",
    304: "Not Modified", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
    404: "Not Found", 405: "Method Not Allowed", 408: "Request Timeout", 409: "Conflict",
    410: "Gone", 411: "Length Required", 413: "Payload Too Large", 415: "Unsupported Media Type",
    422: "Unprocessable Entity", 429: "Too Many Requests", 431: "Request Header Fields Too Large",
    500: "Internal Server Error", 501: "Not Implemented", 502: "Bad Gateway",
    503: "Service Unavailable", 504: "Gateway Timeout",
}


@dataclass
class Request:
    method: str
    target: str
    path: str
    query: str
    version: str
    raw_headers: List[Tuple[str, str]]
    body: bytes = b""
    connection: Any = None  # the connection record (tls_server.Connection) or None
    params: Dict[str, str] = field(default_factory=dict)  # path parameters of the route
    # For routes added with stream_body: the unread body (http11.BodyStream); body stays empty.
    body_stream: Any = None

    def header(self, name: str, default: Optional[str] = None) -> Optional[str]:
        name = name.lower()
        values = [v for k, v in self.raw_headers if k.lower() == name]
        return ", ".join(values) if values else default

    @property
    def query_params(self) -> Dict[str, str]:
        return dict(parse_qsl(self.query, keep_blank_values=True))

    def json(self) -> Any:
        """The body as JSON; HttpError 422 when it is not valid JSON."""
        try:
            return json.loads(self.body.decode("utf-8")) if self.body else None
        except (UnicodeDecodeError, ValueError):
            raise HttpError(422, "Der Inhalt ist kein gueltiges JSON.", code="validation_error")

    def bearer(self) -> Optional[str]:
        value = self.header("authorization") or ""
        scheme, _, token = value.partition(" ")
        if scheme.lower() != "bearer" or not token.strip():
            return None
        return token.strip()


@dataclass
class Response:
    status: int = 200
    headers: List[Tuple[str, str]] = field(default_factory=list)
    body: bytes = b""
    # A chunked body produced over time (server-sent events, long downloads).
    stream: Optional[Callable[[], AsyncIterator[bytes]]] = None
    # Takes the connection over after the head was sent (WebSocket): coroutine(reader, writer).
    upgrade: Optional[Callable[[Any, Any], Awaitable[None]]] = None

    @staticmethod
    def json(value: Any, status: int = 200, headers=None) -> "Response":
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        return Response(status, [("Content-Type", "application/json")] + list(headers or []), body)

    @staticmethod
    def text(text: str, status: int = 200, content_type: str = "text/plain; charset=utf-8") -> "Response":
        return Response(status, [("Content-Type", content_type)], text.encode("utf-8"))

    def header(self, name: str) -> Optional[str]:
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None


class HttpError(Exception):
    """An error answer with the appliance's error body.

    Without a code the body is {"detail": text}; with a code (or problems) it is
    {"detail": {"code": …, "message": text, "problems": […]}}.
    """

    def __init__(self, status: int, detail: str, code: Optional[str] = None,
                 problems: Optional[List[str]] = None, headers=None):
        super().__init__(detail)
        self.status = status
        self.detail = detail
        self.code = code
        self.problems = problems
        self.headers = list(headers or [])

    def response(self) -> Response:
        if self.code is None and self.problems is None:
            body = {"detail": self.detail}
        else:
            body = {"detail": {"code": self.code, "message": self.detail, "problems": self.problems or []}}
        return Response.json(body, self.status, self.headers)


Handler = Callable[[Request], Awaitable[Response]]


class Router:
    """Maps method and path to handlers. Path templates may hold {name} segments."""

    def __init__(self):
        self._routes: List[Tuple[re.Pattern, str, Handler]] = []
        self._streamed: List[Tuple[re.Pattern, str]] = []

    def add(self, method: str, template: str, handler: Handler, stream_body: bool = False) -> None:
        """stream_body: the handler reads the body itself from request.body_stream (large uploads)."""
        pattern = re.compile("^" + re.sub(r"\\\{(\w+)\\\}", r"(?P<\1>[^/]+)", re.escape(template)) + "$")
        self._routes.append((pattern, method.upper(), handler))
        if stream_body:
            self._streamed.append((pattern, method.upper()))

    def streams_body(self, method: str, path: str) -> bool:
        return any(m == method and p.match(path) for p, m in self._streamed)

    def get(self, template: str):
        return lambda handler: (self.add("GET", template, handler), handler)[1]

    def post(self, template: str):
        return lambda handler: (self.add("POST", template, handler), handler)[1]

    def patch(self, template: str):
        return lambda handler: (self.add("PATCH", template, handler), handler)[1]

    def delete(self, template: str):
        return lambda handler: (self.add("DELETE", template, handler), handler)[1]

    def put(self, template: str):
        return lambda handler: (self.add("PUT", template, handler), handler)[1]

    async def dispatch(self, request: Request) -> Response:
        path_matched = False
        for pattern, method, handler in self._routes:
            match = pattern.match(request.path)
            if not match:
                continue
            path_matched = True
            if method != request.method:
                continue
            request.params = {k: unquote(v) for k, v in match.groupdict().items()}
            try:
                return await handler(request)
            except HttpError as error:
                return error.response()
        if path_matched:
            return HttpError(405, "Method Not Allowed").response()
        return HttpError(404, "Not Found").response()
