"""TLS over an asyncio stream through memory BIOs.

Our own pump instead of asyncio's start_tls: bytes that arrived while a fault delayed the
handshake are not lost, and the alert of a refused handshake (unrecognized_name, …) really
reaches the client before the socket closes.
"""

import asyncio
import ssl

READ_SIZE = 65536


class TlsStream:
    """Reader and writer in one: read(n) gives decrypted bytes, write() encrypts."""

    def __init__(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter, context: ssl.SSLContext):
        self.reader = reader
        self.raw = writer
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.ssl_object = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self._eof = False
        self.handshake_done = False
        # TLS record bytes from the client after the handshake (alerts included), for the records.
        self.raw_bytes_after_handshake = 0

    @property
    def transport(self):
        return self.raw.transport

    def get_extra_info(self, name, default=None):
        if name == "ssl_object":
            return self.ssl_object
        return self.raw.get_extra_info(name, default)

    def _flush(self) -> None:
        data = self.outgoing.read()
        if data and not self.raw.transport.is_closing():
            self.raw.write(data)

    async def _receive(self) -> bool:
        if self._eof:
            return False
        try:
            data = await self.reader.read(READ_SIZE)
        except (ConnectionError, OSError):
            data = b""
        if not data:
            self._eof = True
            self.incoming.write_eof()
            return False
        if self.handshake_done:
            self.raw_bytes_after_handshake += len(data)
        self.incoming.write(data)
        return True

    async def handshake(self) -> None:
        while True:
            try:
                self.ssl_object.do_handshake()
            except ssl.SSLWantReadError:
                self._flush()
                await self.raw.drain()
                if not await self._receive():
                    raise ConnectionResetError("the client closed the connection during the handshake")
                continue
            except ssl.SSLError:
                # The alert (if any) is in the outgoing buffer: send it before the caller closes.
                self._flush()
                try:
                    await asyncio.wait_for(self.raw.drain(), 1.0)
                except Exception:
                    pass
                raise
            self.handshake_done = True
            self.raw_bytes_after_handshake = self.incoming.pending  # arrived together with the Finished
            self._flush()
            await self.raw.drain()
            return

    async def read(self, size: int = READ_SIZE) -> bytes:
        while True:
            try:
                data = self.ssl_object.read(size)
                self._flush()
                return data
            except ssl.SSLWantReadError:
                self._flush()
                if not await self._receive():
                    return b""
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                return b""

    def write(self, data: bytes) -> None:
        if self.raw.transport.is_closing():
            raise ConnectionResetError("connection closed")
        view = memoryview(data)
        while view:
            written = self.ssl_object.write(view)
            view = view[written:]
        self._flush()

    async def drain(self) -> None:
        await self.raw.drain()

    def close(self) -> None:
        if not self.raw.transport.is_closing():
            try:
                self.ssl_object.unwrap()  # queues close_notify
            except ssl.SSLError:
                pass
            self._flush()
        self.raw.close()

    async def wait_closed(self) -> None:
        await self.raw.wait_closed()
