"""Faults that tests inject: per connection (before any request) and per request."""

import base64
import binascii
import itertools
import json
from typing import Any, Dict, List, Optional

HANG = "hang"


class FaultError(ValueError):
    """A rule that cannot be used; the control interface answers 400 with its text."""


def _duration(value, what: str):
    if value is None:
        return None
    if value == HANG:
        return HANG
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0:
        raise FaultError(f"{what}: seconds (>= 0) or \"hang\" expected")
    return float(value)


def _count(value):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, int) or value < 1:
        raise FaultError("count: a positive integer or null expected")
    return value


def _object(value, what: str) -> Dict[str, Any]:
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise FaultError(f"{what}: an object expected")
    return value


class ConnectionFault:
    PHASES = ("accept", "handshake")

    def __init__(self, fault_id: str, fields: Dict[str, Any]):
        fields = _object(fields, "connection fault")
        unknown = set(fields) - {"phase", "delay", "drop", "reset", "raw", "count"}
        if unknown:
            raise FaultError("unknown keys: " + ", ".join(sorted(unknown)))
        self.id = fault_id
        self.phase = fields.get("phase", "accept")
        if self.phase not in self.PHASES:
            raise FaultError("phase: \"accept\" or \"handshake\" expected")
        self.delay = _duration(fields.get("delay"), "delay")
        self.drop = bool(fields.get("drop", False))
        self.reset = bool(fields.get("reset", False))
        raw = fields.get("raw")
        if raw is not None and not isinstance(raw, str):
            raise FaultError("raw: a text expected")
        self.raw = raw.encode("utf-8") if raw is not None else None
        self.remaining = _count(fields.get("count"))
        self.fields = fields

    def describe(self) -> Dict[str, Any]:
        return {"id": self.id, **self.fields, "remaining": self.remaining}


class RequestFault:
    DROPS = ("before_response", "after_headers")

    def __init__(self, fault_id: str, fields: Dict[str, Any]):
        fields = _object(fields, "fault")
        unknown = set(fields) - {"match", "count", "delay", "drop", "reset", "respond", "headers",
                               "header_filler", "truncate_after", "never_end", "trickle"}
        if unknown:
            raise FaultError("unknown keys: " + ", ".join(sorted(unknown)))
        self.id = fault_id
        self.fields = fields
        match = _object(fields.get("match"), "match")
        unknown = set(match) - {"path", "path_prefix", "method"}
        if unknown:
            raise FaultError("match: unknown keys: " + ", ".join(sorted(unknown)))
        self.path = match.get("path")
        self.path_prefix = match.get("path_prefix")
        self.method = match.get("method")
        for key in ("path", "path_prefix", "method"):
            if match.get(key) is not None and not isinstance(match.get(key), str):
                raise FaultError(f"match.{key}: a text expected")
        self.remaining = _count(fields.get("count"))
        delay = _object(fields.get("delay"), "delay")
        unknown = set(delay) - {"headers", "body"}
        if unknown:
            raise FaultError("delay: unknown keys: " + ", ".join(sorted(unknown)))
        self.delay_headers = _duration(delay.get("headers"), "delay.headers")
        self.delay_body = _duration(delay.get("body"), "delay.body")
        self.drop = fields.get("drop")
        if self.drop is not None and self.drop not in self.DROPS:
            raise FaultError("drop: \"before_response\" or \"after_headers\" expected")
        self.reset = bool(fields.get("reset", False))
        self.respond = self._respond(fields.get("respond"))
        extra = _object(fields.get("headers"), "headers")
        self.extra_headers = [(str(k), str(v)) for k, v in extra.items()]
        filler = fields.get("header_filler")
        if filler is not None and (isinstance(filler, bool) or not isinstance(filler, int) or filler < 0):
            raise FaultError("header_filler: a byte count expected")
        self.header_filler = filler or 0
        truncate = fields.get("truncate_after")
        if truncate is not None and (isinstance(truncate, bool) or not isinstance(truncate, int) or truncate < 0):
            raise FaultError("truncate_after: a byte count expected")
        self.truncate_after = truncate
        self.never_end = bool(fields.get("never_end", False))
        trickle = _duration(fields.get("trickle"), "trickle")
        if trickle == HANG or trickle == 0:
            raise FaultError("trickle: seconds > 0 expected")
        self.trickle = trickle

    @staticmethod
    def _respond(value) -> Optional[Dict[str, Any]]:
        if value is None:
            return None
        value = _object(value, "respond")
        unknown = set(value) - {"status", "headers", "body", "body_base64", "json"}
        if unknown:
            raise FaultError("respond: unknown keys: " + ", ".join(sorted(unknown)))
        status = value.get("status", 200)
        if isinstance(status, bool) or not isinstance(status, int) or not 100 <= status <= 999:
            raise FaultError("respond.status: an HTTP status expected")
        headers = [(str(k), str(v)) for k, v in _object(value.get("headers"), "respond.headers").items()]
        if "json" in value:
            body = json.dumps(value["json"], ensure_ascii=False).encode("utf-8")
            if not any(k.lower() == "content-type" for k, _ in headers):
                headers.insert(0, ("Content-Type", "application/json"))
        elif "body_base64" in value:
            try:
                body = base64.b64decode(value["body_base64"], validate=True)
            except (binascii.Error, TypeError, ValueError):
                raise FaultError("respond.body_base64: Base64 expected")
        else:
            body = value.get("body", "")
            if not isinstance(body, str):
                raise FaultError("respond.body: a text expected")
            body = body.encode("utf-8")
        return {"status": status, "headers": headers, "body": body}

    def matches(self, method: str, path: str) -> bool:
        if self.method is not None and self.method.upper() != method.upper():
            return False
        if self.path is not None and self.path != path:
            return False
        if self.path_prefix is not None and not path.startswith(self.path_prefix):
            return False
        return True

    def describe(self) -> Dict[str, Any]:
        return {"id": self.id, **self.fields, "remaining": self.remaining}


class Faults:
    def __init__(self):
        self._ids = itertools.count(1)
        self.connection_faults: List[ConnectionFault] = []
        self.request_faults: List[RequestFault] = []

    def add_connection_fault(self, fields) -> ConnectionFault:
        fault = ConnectionFault(f"c{next(self._ids)}", fields)
        self.connection_faults.append(fault)
        return fault

    def add_request_fault(self, fields) -> RequestFault:
        fault = RequestFault(f"f{next(self._ids)}", fields)
        self.request_faults.append(fault)
        return fault

    @staticmethod
    def _take(faults: list, predicate):
        for fault in faults:
            if predicate(fault):
                if fault.remaining is not None:
                    fault.remaining -= 1
                    if fault.remaining <= 0:
                        faults.remove(fault)
                return fault
        return None

    def take_connection_fault(self, phase: str) -> Optional[ConnectionFault]:
        return self._take(self.connection_faults, lambda f: f.phase == phase)

    def take_request_fault(self, method: str, path: str) -> Optional[RequestFault]:
        return self._take(self.request_faults, lambda f: f.matches(method, path))

    def remove(self, fault_id: str) -> bool:
        for faults in (self.connection_faults, self.request_faults):
            for fault in faults:
                if fault.id == fault_id:
                    faults.remove(fault)
                    return True
        return False

    def clear(self) -> None:
        self.connection_faults.clear()
        self.request_faults.clear()
