"""Server side of RFC 6455 over the appliance's own streams: the opening handshake's accept value,
frame reading (client frames must be masked) and writing (server frames never are), fragmented
messages, ping and the close handshake.

Written by hand, like http11, so that a test can make the appliance stay silent, refuse, close with
any code, or drop the connection at any point.
"""

import base64
import hashlib
import struct
from typing import Optional, Tuple

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

CONTINUATION, TEXT, BINARY, CLOSE, PING, PONG = 0x0, 0x1, 0x2, 0x8, 0x9, 0xA
MAX_MESSAGE = 16 * 1024 * 1024


class ProtocolError(Exception):
    def __init__(self, code: int, text: str):
        super().__init__(text)
        self.code = code


def accept_value(key: str) -> str:
    return base64.b64encode(hashlib.sha1((key + GUID).encode("ascii")).digest()).decode("ascii")


def valid_key(key: Optional[str]) -> bool:
    if not key:
        return False
    try:
        return len(base64.b64decode(key.strip(), validate=True)) == 16
    except ValueError:
        return False


def frame(opcode: int, payload: bytes = b"", fin: bool = True) -> bytes:
    head = bytearray([(0x80 if fin else 0) | opcode])
    size = len(payload)
    if size < 126:
        head.append(size)
    elif size < 1 << 16:
        head.append(126)
        head += struct.pack("!H", size)
    else:
        head.append(127)
        head += struct.pack("!Q", size)
    return bytes(head) + payload


def close_frame(code: Optional[int], reason: str = "") -> bytes:
    if code is None:
        return frame(CLOSE)
    return frame(CLOSE, struct.pack("!H", code) + reason.encode("utf-8")[:120])


class WebSocketServer:
    """One accepted connection. stream: http11.ByteStream; writer: the TLS writer."""

    def __init__(self, stream, writer):
        self.stream = stream
        self.writer = writer
        self.close_sent = False
        self.close_received: Optional[int] = None

    async def _frame(self) -> Optional[Tuple[bool, int, bytes]]:
        head = await self.stream.read_exactly(2)
        if head is None:
            return None
        fin = bool(head[0] & 0x80)
        if head[0] & 0x70:
            raise ProtocolError(1002, "reserved bits set")
        opcode = head[0] & 0x0F
        masked = bool(head[1] & 0x80)
        size = head[1] & 0x7F
        if size == 126:
            more = await self.stream.read_exactly(2)
            if more is None:
                return None
            size = struct.unpack("!H", more)[0]
        elif size == 127:
            more = await self.stream.read_exactly(8)
            if more is None:
                return None
            size = struct.unpack("!Q", more)[0]
        if not masked:
            raise ProtocolError(1002, "client frame not masked")
        if size > MAX_MESSAGE:
            raise ProtocolError(1009, "message too big")
        mask = await self.stream.read_exactly(4)
        payload = await self.stream.read_exactly(size) if size else b""
        if mask is None or payload is None:
            return None
        if size:
            # XOR with the repeated mask, a whole integer at a time.
            repeated = (mask * (size // 4 + 1))[:size]
            payload = (int.from_bytes(payload, "little") ^ int.from_bytes(repeated, "little")).to_bytes(size, "little")
        return fin, opcode, payload

    async def receive(self) -> Optional[Tuple[int, bytes]]:
        """The next message as (TEXT or BINARY, payload); (CLOSE, code bytes) once the client closed;
        None when the connection ended without a close frame. Pings are answered here."""
        message_opcode = None
        parts = []
        while True:
            got = await self._frame()
            if got is None:
                return None
            fin, opcode, payload = got
            if opcode == PING:
                await self.send(PONG, payload)
                continue
            if opcode == PONG:
                continue
            if opcode == CLOSE:
                self.close_received = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else 1005
                return CLOSE, payload
            if opcode in (TEXT, BINARY):
                if message_opcode is not None:
                    raise ProtocolError(1002, "new message inside a fragmented one")
                message_opcode = opcode
            elif opcode == CONTINUATION:
                if message_opcode is None:
                    raise ProtocolError(1002, "continuation without a message")
            else:
                raise ProtocolError(1002, "unknown opcode")
            parts.append(payload)
            if sum(len(p) for p in parts) > MAX_MESSAGE:
                raise ProtocolError(1009, "message too big")
            if fin:
                return message_opcode, b"".join(parts)

    async def send(self, opcode: int, payload: bytes = b"") -> None:
        self.writer.write(frame(opcode, payload))
        await self.writer.drain()

    async def send_text(self, text: str) -> None:
        await self.send(TEXT, text.encode("utf-8"))

    async def close(self, code: Optional[int] = 1000, reason: str = "") -> None:
        if self.close_sent:
            return
        self.close_sent = True
        try:
            self.writer.write(close_frame(code, reason))
            await self.writer.drain()
        except (ConnectionError, OSError):
            pass
