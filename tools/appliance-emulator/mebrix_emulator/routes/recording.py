"""The live recording: the WebSocket that receives a meeting's audio as float frames, the server-side
stop, and the live transcript as server-sent events.

The appliance keeps every received sample per recording (tests compare them with what the client
captured) and makes numbered sentences from the audio with a small energy-based segmenter. A
recording whose socket dropped without a stop stays active until POST /api/v1/recording/stop, so a
new one is refused as "already recording" meanwhile, like on the real device. Behaviour for tests
(silence, refusals, close codes, a dropped socket) is set through the control interface.
"""

import array
import asyncio
import json
import math
import os
import socket as sockets
import struct
import sys
import tempfile
import time
from typing import Any, Dict, List, Optional

from .. import websocket as ws
from ..content import NEVER
from ..http11 import abort
from ..router import HttpError, Response
from .auth import current_user, disabled_error

RATE = 16000
WINDOW = 320  # 20 ms
SPEECH_RMS = 0.02
PAUSE_WINDOWS = 20  # 400 ms of quiet ends a sentence
MIN_SENTENCE_WINDOWS = 10  # 200 ms


class Segmenter:
    """Cuts the audio into stretches of speech: a sentence starts with a loud window and ends after
    400 ms of quiet; stretches shorter than 200 ms are noise."""

    def __init__(self, language: str):
        self.language = language
        self.pending = array.array("f")
        self.window_index = 0
        self.start: Optional[int] = None
        self.quiet = 0
        self.fragments: List[Dict[str, Any]] = []

    def add(self, samples: array.array) -> None:
        self.pending.extend(samples)
        whole = len(self.pending) // WINDOW * WINDOW
        for at in range(0, whole, WINDOW):
            part = self.pending[at:at + WINDOW]
            rms = math.sqrt(sum(s * s for s in part) / WINDOW)
            self._window(rms >= SPEECH_RMS)
            self.window_index += 1
        del self.pending[:whole]

    def _window(self, loud: bool) -> None:
        if loud:
            if self.start is None:
                self.start = self.window_index
            self.quiet = 0
            return
        if self.start is None:
            return
        self.quiet += 1
        if self.quiet >= PAUSE_WINDOWS:
            self._sentence(self.window_index - self.quiet + 1)

    def flush(self) -> None:
        if self.start is not None:
            self._sentence(self.window_index - self.quiet)

    def _sentence(self, end: int) -> None:
        start, self.start, self.quiet = self.start, None, 0
        if end - start < MIN_SENTENCE_WINDOWS:
            return
        n = len(self.fragments) + 1
        word = "Sentence" if self.language == "en" else "Satz"
        self.fragments.append({"text": f"{word} {n}.", "offset_sec": round(start * WINDOW / RATE, 2),
                               "chunk_index": n - 1, "language": self.language})


def _swapped(pcm: array.array) -> bytes:
    copy = array.array("h", pcm)
    copy.byteswap()
    return copy.tobytes()


class LiveRecording:
    def __init__(self, session_id: str, username: str, language: str, connection_id: Optional[int]):
        self.session_id = session_id
        self.username = username
        self.language = language
        self.connection_id = connection_id
        self.started = time.time()
        self.samples = bytearray()  # float32 little-endian, exactly as received
        self.frames = 0
        self.arrivals: List[float] = []  # wall-clock time of each frame (latency benchmarks)
        self.bad_frames = 0
        self.ended: Optional[str] = None  # "stop", "server_stop", "dropped", "closed", "account_disabled"
        self.stop_message = False
        self.segmenter = Segmenter(language)
        self.changed = asyncio.Event()

    @property
    def duration(self) -> float:
        return len(self.samples) / 4 / RATE

    def add(self, payload: bytes) -> None:
        self.frames += 1
        self.arrivals.append(time.time())
        if len(payload) % 4:
            self.bad_frames += 1
            payload = payload[:len(payload) // 4 * 4]
        self.samples += payload
        floats = array.array("f")
        floats.frombytes(payload)
        self.segmenter.add(floats)
        self.notify()

    def notify(self) -> None:
        self.changed.set()
        self.changed = asyncio.Event()

    def describe(self) -> Dict[str, Any]:
        return {"session_id": self.session_id, "username": self.username, "language": self.language,
                "connection": self.connection_id, "frames": self.frames, "bad_frames": self.bad_frames,
                "float_bytes": len(self.samples), "duration": round(self.duration, 3), "ended": self.ended,
                "stop_message": self.stop_message, "fragments": list(self.segmenter.fragments)}


class RecordingHub:
    def __init__(self, emulator):
        self.emulator = emulator
        self.reset()

    def reset(self) -> None:
        self.behaviour: Dict[str, Any] = {}
        self.sse_interval = 0.25
        self.active: Optional[LiveRecording] = None
        self.recordings: Dict[str, LiveRecording] = {}
        self.timeline: List[Dict[str, Any]] = []
        self.changed = asyncio.Event()

    def event(self, name: str, **fields) -> None:
        if name == "binary" and self.timeline and self.timeline[-1]["event"] == "binary":
            self.timeline[-1]["count"] += 1
        else:
            entry = {"event": name, "time": time.time(), **fields}
            if name == "binary":
                entry["count"] = 1
            self.timeline.append(entry)
        self.changed.set()
        self.changed = asyncio.Event()

    def start(self, recording: LiveRecording) -> None:
        self.active = recording
        self.recordings[recording.session_id] = recording
        meeting = self.emulator.content.meetings.get(recording.session_id)
        if meeting is not None:
            # Held in the recording stage while audio flows.
            meeting.update({"status": "recording", "phase": "recording", "stage": None,
                            "phase_started": self.emulator.content.now(), "next_at": NEVER})

    def finish(self, recording: LiveRecording, why: str) -> None:
        if recording.ended is None or recording.ended == "dropped":
            recording.ended = why
        recording.segmenter.flush()
        recording.notify()
        if self.active is recording:
            self.active = None
        content = self.emulator.content
        meeting = content.meetings.get(recording.session_id)
        if meeting is not None and recording.samples and meeting.get("upload") is None:
            # The received audio becomes the meeting's audio artifact and its transcript.
            meeting["live_audio"] = self.store_audio(recording)
        if meeting is not None and meeting["phase"] == "recording":
            content.begin_processing(meeting)  # on to transcription after one stage

    def store_audio(self, recording: LiveRecording) -> Dict[str, Any]:
        folder = os.path.join(self.emulator.runtime_dir, "live")
        os.makedirs(folder, exist_ok=True)
        handle, path = tempfile.mkstemp(dir=folder, suffix=".wav")
        os.close(handle)
        floats = array.array("f")
        floats.frombytes(bytes(recording.samples))
        pcm = array.array("h", (max(-32768, min(32767, round(f * 32768))) for f in floats))
        data = pcm.tobytes() if sys.byteorder == "little" else _swapped(pcm)
        with open(path, "wb") as out:
            out.write(struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1,
                                  RATE, RATE * 2, 2, 16, b"data", len(data)))
            out.write(data)
        return {"path": path, "size": 44 + len(data), "mime": "audio/wav", "filename": "aufnahme.wav",
                "fragments": list(recording.segmenter.fragments), "duration": round(recording.duration, 3)}

    def sessions_fragments(self, recording: LiveRecording) -> List[Dict[str, Any]]:
        return list(recording.segmenter.fragments)


def _refusal(behaviour: Dict[str, Any]) -> Dict[str, Any]:
    body = {"status": "error"}
    for key in ("message", "error", "code"):
        if key in behaviour:
            body[key] = behaviour[key]
    if len(body) == 1:
        body["message"] = "Die Aufnahme wurde abgelehnt."
    return body


def register(router, emulator) -> None:
    hub = RecordingHub(emulator)
    emulator.recording = hub
    state = emulator.state

    @router.get("/api/v1/recording/ws")
    async def recording_socket(request):
        # The token travels in the query (a browser cannot set headers on a WebSocket); it is never
        # written to a log or the records.
        token = request.query_params.get("token")
        user = state.token_user(token)
        if user is None:
            raise HttpError(401, "Der Token ist ungueltig oder abgelaufen.")
        if not user.get("active", True):
            raise disabled_error()
        if (request.header("upgrade") or "").lower() != "websocket" \
                or "upgrade" not in (request.header("connection") or "").lower() \
                or request.header("sec-websocket-version") != "13" \
                or not ws.valid_key(request.header("sec-websocket-key")):
            raise HttpError(400, "Kein gueltiger WebSocket-Handshake.")
        behaviour = dict(hub.behaviour)
        accept = ws.accept_value(request.header("sec-websocket-key").strip())
        if behaviour.get("wrong_accept"):
            accept = ws.accept_value("AAAAAAAAAAAAAAAAAAAAAA==")
        connection_id = request.connection.id if request.connection else None
        hub.event("open", connection=connection_id)

        async def serve(stream, writer):
            await _serve_socket(hub, emulator, user, behaviour, connection_id, stream, writer)

        return Response(101, [("Upgrade", "websocket"), ("Connection", "Upgrade"),
                              ("Sec-WebSocket-Accept", accept)], upgrade=serve)

    @router.post("/api/v1/recording/stop")
    async def stop(request):
        current_user(emulator, request)
        hub.event("server_stop")
        recording = hub.active
        if recording is None:
            return Response.json({"status": "idle"})
        hub.finish(recording, "server_stop")
        return Response.json({"status": "stopped", "session_id": recording.session_id})

    @router.get("/api/v1/recording/stream")
    async def stream(request):
        user = current_user(emulator, request)
        hub.event("sse_open")

        async def events():
            followed: Optional[LiveRecording] = None
            sent_fragments = -1
            sent_duration = None
            while True:
                if not user.get("active", True):
                    yield b'data: {"error":"account_disabled"}\n\n'
                    return
                recording = hub.active if followed is None else followed
                if recording is not None and followed is None:
                    followed = recording
                if followed is None:
                    yield b": waiting\n\n"
                else:
                    fragments = hub.sessions_fragments(followed)
                    duration = round(followed.duration, 2)
                    if len(fragments) != sent_fragments or duration != sent_duration:
                        status = {"is_recording": followed.ended is None, "session_id": followed.session_id,
                                  "language": followed.language, "duration": duration,
                                  "transcript_fragments": fragments}
                        yield ("data: " + json.dumps(status, ensure_ascii=False) + "\n\n").encode("utf-8")
                        sent_fragments, sent_duration = len(fragments), duration
                    if followed.ended not in (None, "dropped"):
                        if followed.ended == "account_disabled":
                            yield b'data: {"error":"account_disabled"}\n\n'
                        return
                await asyncio.sleep(hub.sse_interval)

        return Response(200, [("Content-Type", "text/event-stream"), ("Cache-Control", "no-cache")],
                        stream=events)


async def _serve_socket(hub, emulator, user, behaviour, connection_id, stream, writer):
    socket = ws.WebSocketServer(stream, writer)
    recording: Optional[LiveRecording] = None
    try:
        first = await socket.receive()
        if first is None:
            return
        if first[0] == ws.CLOSE:
            await socket.close(1000)
            return
        try:
            init = json.loads(first[1].decode("utf-8")) if first[0] == ws.TEXT else None
        except (UnicodeDecodeError, ValueError):
            init = None
        hub.event("init", message=init)
        if behaviour.get("drop_before_ack"):
            abort(writer, reset=True)
            return
        if behaviour.get("close_before_ack") is not None:
            await socket.close(int(behaviour["close_before_ack"]))
            await _drain_until_close(socket)
            return
        if behaviour.get("silent"):
            await _drain_until_close(socket, reply=True)
            return
        refusal = None
        if not isinstance(init, dict) or init.get("type") != "init" or not isinstance(init.get("session_id"), str):
            refusal = {"status": "error", "message": "Erwartet wurde eine init-Nachricht."}
        elif init.get("sample_rate") != RATE:
            refusal = {"status": "error", "message": f"Nur {RATE} Hz werden unterstuetzt."}
        elif behaviour.get("refuse"):
            refusal = _refusal(behaviour["refuse"])
        elif hub.active is not None:
            refusal = {"status": "error", "message": "Es läuft bereits eine Aufnahme.", "code": "already_recording"}
        elif init["session_id"] not in emulator.content.meetings:
            refusal = {"status": "error", "message": "Unbekannte Session.", "code": "unknown_session"}
        if refusal is not None:
            hub.event("refused", message=refusal)
            await socket.send_text(json.dumps(refusal, ensure_ascii=False))
            await _drain_until_close(socket, reply=True)
            return
        language = init.get("language") if init.get("language") in ("de", "en") else "de"
        recording = LiveRecording(init["session_id"], user["username"], language, connection_id)
        hub.start(recording)
        ack = json.dumps({"status": "recording", "session_id": recording.session_id}).encode("utf-8")
        if behaviour.get("close_after_ack") is not None or behaviour.get("garbage_after_ack"):
            # The acknowledgement and the end in one write: the client reads both in one pass.
            hub.event("ack", session_id=recording.session_id)
            if behaviour.get("garbage_after_ack"):
                # A frame with reserved bits set: a protocol error right behind the acknowledgement.
                writer.write(ws.frame(ws.TEXT, ack) + b"\xf1\x00")
                await writer.drain()
                hub.event("server_close", code=1002)
                hub.finish(recording, "closed")
                await _drain_until_close(socket)
                return
            code = int(behaviour["close_after_ack"])
            socket.close_sent = True
            writer.write(ws.frame(ws.TEXT, ack) + ws.close_frame(code))
            await writer.drain()
            hub.event("server_close", code=code)
            hub.finish(recording, "closed")
            await _drain_until_close(socket)
            return
        await socket.send_text(ack.decode("utf-8"))
        hub.event("ack", session_id=recording.session_id)
        if behaviour.get("throttle_kbit"):
            stream.rate_limit = float(behaviour["throttle_kbit"]) * 1000 / 8
            # A slow reader on a slow link also has a small receive window: loopback's autotuned
            # one (megabytes) would take a client's whole backlog at once.
            raw = writer.transport.get_extra_info("socket")
            if raw is not None:
                raw.setsockopt(sockets.SOL_SOCKET, sockets.SO_RCVBUF, 16384)
        black_hole_after = behaviour.get("black_hole_after_frames")
        if black_hole_after == 0:
            hub.event("black_hole")
            stream.black_hole = True
        close_after = behaviour.get("close_after_frames")
        drop_after = behaviour.get("drop_after_frames")
        while True:
            message = await socket.receive()
            if message is None:
                hub.event("dropped")
                recording.ended = recording.ended or "dropped"
                recording.notify()
                return
            kind, payload = message
            if kind == ws.CLOSE:
                hub.event("close", code=socket.close_received)
                await socket.close(1000)
                return
            if kind == ws.BINARY:
                if recording.ended not in (None, "dropped"):
                    continue  # after the stop message nothing is kept
                recording.add(payload)
                hub.event("binary")
                if black_hole_after and recording.frames >= int(black_hole_after):
                    hub.event("black_hole")
                    stream.black_hole = True
                if drop_after is not None and recording.frames >= int(drop_after):
                    hub.event("drop")
                    recording.ended = "dropped"
                    recording.notify()
                    abort(writer, reset=True)
                    return
                if close_after is not None and recording.frames >= int(close_after.get("frames", 1)):
                    code = int(close_after.get("code", 1008))
                    hub.event("server_close", code=code)
                    hub.finish(recording, "account_disabled" if code == 1008 else "closed")
                    await socket.close(code)
                    await _drain_until_close(socket)
                    return
                continue
            try:
                text = json.loads(payload.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                text = None
            hub.event("text", message=text)
            if isinstance(text, dict) and text.get("type") == "stop":
                recording.stop_message = True
                hub.finish(recording, "stop")
    except ws.ProtocolError as error:
        hub.event("protocol_error", code=error.code, text=str(error))
        await socket.close(error.code)
    finally:
        if recording is not None:
            recording.notify()


async def _drain_until_close(socket, reply: bool = False, limit: float = 15.0) -> None:
    """Reads (and drops) until the client's close frame or the end; answers the close when asked."""
    try:
        while True:
            message = await asyncio.wait_for(socket.receive(), limit)
            if message is None:
                return
            if message[0] == ws.CLOSE:
                if reply:
                    await socket.close(1000)
                return
    except asyncio.TimeoutError:
        return
