"""The appliance's HTTPS listener: accept, connection faults, the TLS handshake, connection records."""

import asyncio
import ssl
import sys
import time
from typing import Optional, Set

from .faults import HANG, ConnectionFault
from .http11 import ByteStream, HttpServerSession, abort
from .tls_stream import TlsStream

HANDSHAKE_TIMEOUT = 30.0
CLOSE_TIMEOUT = 2.0

ALERTS = {
    "unrecognized_name": ssl.ALERT_DESCRIPTION_UNRECOGNIZED_NAME,
    "internal_error": ssl.ALERT_DESCRIPTION_INTERNAL_ERROR,
    "handshake_failure": ssl.ALERT_DESCRIPTION_HANDSHAKE_FAILURE,
    "access_denied": ssl.ALERT_DESCRIPTION_ACCESS_DENIED,
}


class Connection:
    """One accepted TCP connection as the control interface reports it."""

    def __init__(self, connection_id: int, peer):
        self.id = connection_id
        self.peer = f"{peer[0]}:{peer[1]}" if isinstance(peer, tuple) and len(peer) >= 2 else str(peer)
        self.time = time.time()
        self.sni: Optional[str] = None
        self.handshake = "pending"
        self.handshake_error: Optional[str] = None
        self.tls_version: Optional[str] = None
        self.certificate: Optional[str] = None
        self.bytes_received = 0
        self.tls: Optional[object] = None
        self.requests = 0
        self.closed = False
        self.writer: Optional[asyncio.StreamWriter] = None

    def add_bytes(self, count: int) -> None:
        self.bytes_received += count

    def describe(self):
        return {
            "id": self.id,
            "peer": self.peer,
            "time": self.time,
            "sni": self.sni,
            "handshake": self.handshake,
            "handshake_error": self.handshake_error,
            "tls_version": self.tls_version,
            "certificate": self.certificate,
            "bytes_received": self.bytes_received,
            "raw_bytes_after_handshake": self.tls.raw_bytes_after_handshake if self.tls else 0,
            "requests": self.requests,
            "closed": self.closed,
            "sent_nothing": self.handshake == "ok" and self.closed and self.bytes_received == 0,
        }


class ConnectionTracker:
    """Handler tasks and live connections of one listener, so that shutdown can end them all."""

    def __init__(self):
        self.tasks: Set[asyncio.Task] = set()
        self.live: Set[Connection] = set()
        self.stopping = False

    async def close_all(self) -> None:
        self.stopping = True
        tasks = [t for t in self.tasks if t is not asyncio.current_task()]
        for task in tasks:
            task.cancel()
        if tasks:
            await asyncio.gather(*tasks, return_exceptions=True)


async def close_writer(writer: asyncio.StreamWriter, quickly: bool) -> None:
    try:
        if quickly or writer.transport.is_closing():
            writer.transport.abort()
            return
        writer.close()
        await asyncio.wait_for(writer.wait_closed(), CLOSE_TIMEOUT)
    except asyncio.CancelledError:
        writer.transport.abort()
        raise
    except Exception:
        writer.transport.abort()


class ApplianceServer:
    def __init__(self, emulator):
        self.emulator = emulator
        self.tracker = ConnectionTracker()
        self.server: Optional[asyncio.base_events.Server] = None

    async def start(self, host: str, port: int) -> int:
        self.server = await asyncio.start_server(self._on_client, host, port, reuse_address=True)
        return self.server.sockets[0].getsockname()[1]

    async def stop(self) -> None:
        if self.server is not None:
            self.server.close()
        await self.tracker.close_all()
        if self.server is not None:
            await self.server.wait_closed()
        self.server = None

    async def power(self, on: bool, host: str, port: int) -> bool:
        """Off: the listener closes and every connection ends, so new ones are refused. On: it
        listens again on the same address. State, tokens and certificate are untouched."""
        if on and self.server is None:
            self.tracker = ConnectionTracker()
            await self.start(host, port)
        elif not on and self.server is not None:
            await self.stop()
        return self.server is not None

    def drop_all(self) -> int:
        dropped = 0
        for connection in list(self.tracker.live):
            if connection.writer is not None and not connection.closed:
                abort(connection.writer, reset=True)
                dropped += 1
        return dropped

    async def _on_client(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        task = asyncio.current_task()
        self.tracker.tasks.add(task)
        records = self.emulator.records
        connection = Connection(records.next_connection_id(), writer.get_extra_info("peername"))
        connection.writer = writer
        self.tracker.live.add(connection)
        records.add_connection(connection)
        try:
            await self._serve(connection, reader, writer)
        except asyncio.CancelledError:
            pass
        except (ConnectionError, OSError, EOFError, ssl.SSLError):
            pass
        except Exception as error:  # a bug of ours must never end the emulator
            print(f"mebrix-emulator: connection {connection.id}: {error!r}", file=sys.stderr, flush=True)
        finally:
            await close_writer(connection.writer or writer, self.tracker.stopping)
            if connection.handshake == "pending":
                connection.handshake = "skipped"
            connection.closed = True
            connection.writer = None
            self.tracker.live.discard(connection)
            self.tracker.tasks.discard(task)
            records.notify()

    async def _apply(self, fault: Optional[ConnectionFault], reader, writer) -> bool:
        """Applies a connection fault; False when the connection ends here."""
        if fault is None:
            return True
        if fault.delay == HANG:
            await ByteStream(reader).drain_until_closed()
            return False
        if fault.delay:
            await asyncio.sleep(fault.delay)
        if fault.raw is not None:
            writer.write(fault.raw)
            await writer.drain()
            if fault.reset:
                abort(writer, True)
            return False
        if fault.drop or fault.reset:
            abort(writer, fault.reset)
            return False
        return True

    async def _serve(self, connection: Connection, reader, writer) -> None:
        emulator = self.emulator
        if not await self._apply(emulator.faults.take_connection_fault("accept"), reader, writer):
            return
        if not await self._apply(emulator.faults.take_connection_fault("handshake"), reader, writer):
            return

        certificate = emulator.certificate
        required = emulator.require_sni
        alert = ALERTS.get(emulator.sni_alert, ssl.ALERT_DESCRIPTION_UNRECOGNIZED_NAME)
        connection.certificate = certificate.fingerprint
        context = certificate.server_context()

        def on_server_name(ssl_object, server_name, ssl_context):
            connection.sni = server_name
            if required is not None and (server_name is None or server_name.lower() != required.lower()):
                connection.handshake_error = f"server name {server_name!r} is not {required!r}"
                return alert
            return None

        context.sni_callback = on_server_name
        tls = TlsStream(reader, writer, context)
        try:
            await asyncio.wait_for(tls.handshake(), HANDSHAKE_TIMEOUT)
        except asyncio.CancelledError:
            raise
        except Exception as error:
            connection.handshake = "failed"
            if connection.handshake_error is None:
                connection.handshake_error = str(error) or type(error).__name__
            return
        connection.handshake = "ok"
        connection.tls_version = tls.ssl_object.version()
        connection.writer = tls
        connection.tls = tls
        emulator.records.notify()

        stream = ByteStream(tls, connection.add_bytes)
        session = HttpServerSession(stream, tls, emulator.router,
                                    record=emulator.records.add_request,
                                    take_fault=emulator.faults.take_request_fault,
                                    connection=connection,
                                    log=emulator.log_request if emulator.verbose else None)
        await session.serve()
