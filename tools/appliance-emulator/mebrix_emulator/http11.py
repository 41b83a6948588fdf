"""HTTP/1.1 over an asyncio stream: reading requests, writing answers, and the request faults.

Written by hand instead of with a framework so that every byte on the wire can be delayed,
cut, corrupted or withheld.
"""

import asyncio
import socket
import struct
import sys
import traceback
from typing import Callable, List, Optional, Tuple
from urllib.parse import urlsplit

from .faults import HANG, RequestFault
from .router import REASONS, HttpError, Request, Response, Router

HEAD_LIMIT = 64 * 1024
BODY_LIMIT = 64 * 1024 * 1024
IDLE_TIMEOUT = 120.0
READ_SIZE = 65536


class BadRequest(Exception):
    def __init__(self, status: int, text: str):
        super().__init__(text)
        self.status = status


class ByteStream:
    """A StreamReader with our own buffer, counting every byte that arrives."""

    def __init__(self, reader: asyncio.StreamReader, on_bytes: Optional[Callable[[int], None]] = None):
        self.reader = reader
        self.on_bytes = on_bytes
        self.buffer = bytearray()
        self.eof = False
        # Test faults of the reading side: bytes per second (None: as fast as they come), and a
        # black hole that reads nothing more (the peer's writes pile up in TCP, no reset).
        self.rate_limit: Optional[float] = None
        self.black_hole = False
        self._paced_since: Optional[float] = None
        self._paced_bytes = 0

    async def _fill(self) -> bool:
        if self.eof:
            return False
        while self.black_hole:
            await asyncio.sleep(3600)
        size = READ_SIZE
        if self.rate_limit:
            # Small reads, each followed by the pause that keeps the mean rate.
            size = max(256, min(READ_SIZE, int(self.rate_limit / 20)))
        try:
            data = await self.reader.read(size)
        except (ConnectionError, OSError, asyncio.IncompleteReadError):
            data = b""
        except Exception:  # ssl errors after a broken close and the like
            data = b""
        if not data:
            self.eof = True
            return False
        if self.on_bytes:
            self.on_bytes(len(data))
        self.buffer += data
        if self.rate_limit:
            # Paced against the clock since the first throttled read, so that the time this process
            # spends elsewhere (a busy machine) does not slow the mean rate further.
            loop = asyncio.get_running_loop()
            if self._paced_since is None:
                self._paced_since = loop.time()
            self._paced_bytes += len(data)
            due = self._paced_since + self._paced_bytes / self.rate_limit
            if due > loop.time():
                await asyncio.sleep(due - loop.time())
        return True

    async def read_until(self, separator: bytes, limit: int) -> Optional[bytes]:
        """Bytes up to and including separator; None on end of stream; BadRequest above limit."""
        start = 0
        while True:
            index = self.buffer.find(separator, start)
            if index >= 0:
                end = index + len(separator)
                data = bytes(self.buffer[:end])
                del self.buffer[:end]
                return data
            if len(self.buffer) > limit:
                raise BadRequest(431, "Request Header Fields Too Large")
            start = max(0, len(self.buffer) - len(separator) + 1)
            if not await self._fill():
                return None

    async def read_exactly(self, count: int) -> Optional[bytes]:
        # A black hole also keeps what is already buffered: not one more frame is taken.
        while self.black_hole:
            await asyncio.sleep(3600)
        while len(self.buffer) < count:
            if not await self._fill():
                return None
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    async def read_some(self) -> bytes:
        if not self.buffer:
            await self._fill()
        data = bytes(self.buffer)
        self.buffer.clear()
        return data

    async def drain_until_closed(self) -> None:
        """Reads and discards until the peer goes away (the way a hang ends)."""
        while await self._fill():
            self.buffer.clear()


def abort(writer: asyncio.StreamWriter, reset: bool = False) -> None:
    """Closes the connection at once; with reset, as a TCP reset."""
    transport = writer.transport
    if reset:
        sock = transport.get_extra_info("socket")
        if sock is not None:
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
    transport.abort()


async def wait(stream: ByteStream, duration) -> None:
    if duration == HANG:
        await stream.drain_until_closed()
        raise ConnectionAbortedError("peer went away during a hang")
    if duration:
        await asyncio.sleep(duration)


def parse_head(head: bytes) -> Tuple[str, str, str, List[Tuple[str, str]]]:
    try:
        text = head.decode("latin-1")
    except UnicodeDecodeError:  # pragma: no cover - latin-1 decodes everything
        raise BadRequest(400, "Bad Request")
    lines = text.split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3 or not parts[0].isalpha() or not parts[2].startswith("HTTP/1."):
        raise BadRequest(400, "Bad Request")
    method, target, version = parts
    headers = []
    for line in lines[1:]:
        if not line:
            continue
        if line[0] in " \t" or ":" not in line:
            raise BadRequest(400, "Bad Request")
        name, _, value = line.partition(":")
        if not name or name != name.strip():
            raise BadRequest(400, "Bad Request")
        headers.append((name, value.strip()))
    return method.upper(), target, version, headers


def split_target(target: str) -> Tuple[str, str]:
    if target.startswith("/"):
        path, _, query = target.partition("?")
        return path, query
    if "://" in target:
        parts = urlsplit(target)
        return parts.path or "/", parts.query
    raise BadRequest(400, "Bad Request")


async def read_body(stream: ByteStream, writer, headers, version: str) -> bytes:
    def header(name):
        values = [v for k, v in headers if k.lower() == name]
        return values

    encodings = ",".join(header("transfer-encoding")).lower()
    lengths = header("content-length")
    expect = ",".join(header("expect")).lower()
    if expect == "100-continue" and version == "HTTP/1.1" and (lengths or encodings):
        writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")
        await writer.drain()
    if "chunked" in encodings:
        body = bytearray()
        while True:
            line = await stream.read_until(b"\r\n", 1024)
            if line is None:
                raise ConnectionAbortedError("body cut off")
            try:
                size = int(line.split(b";")[0].strip(), 16)
            except ValueError:
                raise BadRequest(400, "Bad Request")
            if size < 0 or len(body) + size > BODY_LIMIT:
                raise BadRequest(413, "Payload Too Large")
            if size == 0:
                while True:  # trailers
                    trailer = await stream.read_until(b"\r\n", HEAD_LIMIT)
                    if trailer is None:
                        raise ConnectionAbortedError("body cut off")
                    if trailer == b"\r\n":
                        return bytes(body)
            chunk = await stream.read_exactly(size + 2)
            if chunk is None:
                raise ConnectionAbortedError("body cut off")
            if chunk[-2:] != b"\r\n":
                raise BadRequest(400, "Bad Request")
            body += chunk[:-2]
    if lengths:
        if len(set(lengths)) != 1 or not lengths[0].isdigit():
            raise BadRequest(400, "Bad Request")
        length = int(lengths[0])
        if length > BODY_LIMIT:
            raise BadRequest(413, "Payload Too Large")
        body = await stream.read_exactly(length)
        if body is None:
            raise ConnectionAbortedError("body cut off")
        return body
    return b""


class BodyStream:
    """A request body left unread for its route (stream_body): read in pieces, never held whole.

    Only bodies framed by Content-Length stream; `length` is None otherwise (the route answers 411).
    `finished` tells whether every announced byte was read, so the connection can serve another
    request; `cut` that the client went away before the end.
    """

    def __init__(self, stream: ByteStream, headers):
        self.stream = stream
        lengths = [v for k, v in headers if k.lower() == "content-length"]
        chunked = any(k.lower() == "transfer-encoding" for k, _ in headers)
        self.length: Optional[int] = None
        if lengths and not chunked:
            if len(set(lengths)) != 1 or not lengths[0].isdigit():
                raise BadRequest(400, "Bad Request")
            self.length = int(lengths[0])
        self.remaining = self.length or 0
        self.received = 0
        self.cut = False

    @property
    def finished(self) -> bool:
        return self.length is not None and self.remaining == 0 and not self.cut

    async def read(self) -> bytes:
        """The next bytes of the body (at most 64 KiB); b"" at its end; ConnectionAbortedError when cut."""
        if self.remaining <= 0:
            return b""
        if not self.stream.buffer and not await self.stream._fill():
            self.cut = True
            raise ConnectionAbortedError("body cut off")
        take = min(self.remaining, len(self.stream.buffer), READ_SIZE)
        data = bytes(self.stream.buffer[:take])
        del self.stream.buffer[:take]
        self.remaining -= take
        self.received += take
        return data


def head_bytes(status: int, headers: List[Tuple[str, str]]) -> bytes:
    lines = [f"HTTP/1.1 {status} {REASONS.get(status, 'Status')}"]
    lines += [f"{k}: {v}" for k, v in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1", errors="replace")


def chunk(data: bytes) -> bytes:
    return b"%x\r\n%s\r\n" % (len(data), data)


class HttpServerSession:
    """Serves one connection: request after request until one side closes.

    hooks.record(request) is called for every complete request, hooks.take_fault(method, path)
    may return the RequestFault to apply; both are optional (the control interface has neither).
    """

    def __init__(self, stream: ByteStream, writer: asyncio.StreamWriter, router: Router,
                 record=None, take_fault=None, connection=None, log=None):
        self.stream = stream
        self.writer = writer
        self.router = router
        self.record = record
        self.take_fault = take_fault
        self.connection = connection
        self.log = log

    async def serve(self) -> None:
        while True:
            try:
                head = await asyncio.wait_for(self.stream.read_until(b"\r\n\r\n", HEAD_LIMIT), IDLE_TIMEOUT)
            except asyncio.TimeoutError:
                return
            except BadRequest as error:
                await self._send_error(error)
                return
            if head is None:
                return
            try:
                method, target, version, headers = parse_head(head)
                path, query = split_target(target)
                body_stream = None
                if self.router.streams_body(method, path):
                    body, body_stream = b"", BodyStream(self.stream, headers)
                else:
                    body = await read_body(self.stream, self.writer, headers, version)
            except BadRequest as error:
                await self._send_error(error)
                return
            request = Request(method, target, path, query, version, headers, body, self.connection)
            request.body_stream = body_stream
            if self.connection is not None:
                self.connection.requests += 1
            if self.record:
                self.record(request)
            keep_alive = self._wants_keep_alive(request)
            if not await self._answer(request, keep_alive):
                return
            if not keep_alive:
                return
            if body_stream is not None and not body_stream.finished:
                return  # the rest of an unread body would be taken for the next request

    @staticmethod
    def _wants_keep_alive(request: Request) -> bool:
        connection = (request.header("connection") or "").lower()
        if request.version == "HTTP/1.0":
            return "keep-alive" in connection
        return "close" not in connection

    async def _send_error(self, error: BadRequest) -> None:
        response = Response.json({"detail": str(error)}, error.status)
        response.headers.append(("Connection", "close"))
        response.headers.append(("Content-Length", str(len(response.body))))
        self.writer.write(head_bytes(response.status, response.headers) + response.body)
        await self.writer.drain()

    async def _answer(self, request: Request, keep_alive: bool) -> bool:
        """Writes the answer, faults included; False when the connection must end."""
        fault: Optional[RequestFault] = self.take_fault(request.method, request.path) if self.take_fault else None
        if self.log:
            self.log(request, fault)
        if fault and fault.drop == "before_response":
            abort(self.writer, fault.reset)
            return False
        if fault:
            await wait(self.stream, fault.delay_headers)
        if fault and fault.respond is not None:
            response = Response(fault.respond["status"], list(fault.respond["headers"]), fault.respond["body"])
        else:
            try:
                response = await self.router.dispatch(request)
            except HttpError as error:
                response = error.response()
            except (asyncio.CancelledError, ConnectionError):
                raise
            except Exception:  # a bug in a route: answer like a server would, and say why on stderr
                traceback.print_exc(file=sys.stderr)
                response = HttpError(500, "Internal Server Error").response()
        headers = [(k, v) for k, v in response.headers
                   if k.lower() not in ("content-length", "transfer-encoding", "connection")]
        explicit_length = response.header("content-length")
        if fault:
            headers += fault.extra_headers
            if fault.header_filler:
                headers.append(("X-Filler", "x" * fault.header_filler))

        body = response.body
        no_body = response.status < 200 or response.status in (204, 304) or request.method == "HEAD"
        # A stream that announces its length (a large download) goes out as a plain body.
        sized_stream = response.stream is not None and explicit_length is not None
        chunked = (response.stream is not None and not sized_stream) or (fault is not None and fault.never_end)
        cut = fault is not None and fault.truncate_after is not None
        closes = not keep_alive or cut or (fault is not None and (fault.never_end or fault.drop))
        if response.upgrade is not None:
            closes = False
            headers.append(("Connection", "Upgrade"))
        elif chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        elif not no_body:
            # A replaced answer may announce its own (wrong) length on purpose.
            headers.append(("Content-Length", explicit_length if (fault and fault.respond or sized_stream)
                            and explicit_length else str(len(body))))
        if closes and response.upgrade is None:
            headers.append(("Connection", "close"))

        self.writer.write(head_bytes(response.status, headers))
        await self.writer.drain()
        if response.upgrade is not None:
            await response.upgrade(self.stream, self.writer)
            return False
        if fault and fault.drop == "after_headers":
            abort(self.writer, fault.reset)
            return False
        if fault:
            await wait(self.stream, fault.delay_body)
        if no_body:
            return not closes
        if cut:
            self.writer.write(body[:fault.truncate_after])
            await self.writer.drain()
            abort(self.writer, fault.reset)
            return False
        if chunked:
            if body:
                self.writer.write(chunk(body))
            if response.stream is not None:
                async for part in response.stream():
                    if part:
                        self.writer.write(chunk(part))
                        await self.writer.drain()
            if fault is not None and fault.never_end:
                await self.writer.drain()
                if fault.trickle:
                    await self._trickle(fault.trickle)
                else:
                    await self.stream.drain_until_closed()
                return False
            self.writer.write(b"0\r\n\r\n")
        else:
            self.writer.write(body)
            if sized_stream:
                async for part in response.stream():
                    if part:
                        self.writer.write(part)
                        await self.writer.drain()
        await self.writer.drain()
        return not closes

    async def _trickle(self, interval: float) -> None:
        """Sends one more body chunk every interval until the client goes away."""
        gone = asyncio.ensure_future(self.stream.drain_until_closed())
        try:
            while not gone.done():
                await asyncio.wait([gone], timeout=interval)
                if not gone.done():
                    self.writer.write(chunk(b" "))
                    await self.writer.drain()
        finally:
            gone.cancel()
            await asyncio.gather(gone, return_exceptions=True)
