"""Announces the emulated appliance on the local network as a "_mebrix._tcp" DNS-SD service.

Uses python3-zeroconf, bound to one interface address only: the emulator and the tests pass the
address of a veth inside a network namespace, so the announcement never reaches a real network
unless somebody explicitly asks for a real interface address.
"""

from __future__ import annotations

import re
import socket
import threading
from typing import Mapping, Optional, Union

SERVICE_TYPE = "_mebrix._tcp.local."

TxtValue = Union[str, bytes]


def host_label(text: str) -> str:
    """A DNS host label made from the device or instance name ("Mebrix Raum 2" -> "mebrix-raum-2")."""
    label = re.sub(r"[^a-z0-9-]+", "-", text.lower()).strip("-")
    return (label or "mebrix")[:63].strip("-") or "mebrix"


def _txt_bytes(txt: Mapping[str, TxtValue]) -> dict[bytes, Optional[bytes]]:
    out: dict[bytes, Optional[bytes]] = {}
    for key, value in txt.items():
        if not key:
            continue
        if value is None:
            out[key.encode("utf-8")] = None
        elif isinstance(value, bytes):
            out[key.encode("utf-8")] = value
        else:
            out[key.encode("utf-8")] = str(value).encode("utf-8")
    return out


class AdvertiserHandle:
    """A running announcement. close() sends goodbye packets and releases the sockets."""

    def __init__(self, zeroconf, info) -> None:
        self._zeroconf = zeroconf
        self._info = info
        self._lock = threading.Lock()
        self._closed = False

    @property
    def instance_name(self) -> str:
        """The full instance name, e.g. "Mebrix Demo._mebrix._tcp.local."."""
        return self._info.name

    @property
    def host_name(self) -> str:
        return self._info.server

    def close(self) -> None:
        with self._lock:
            if self._closed:
                return
            self._closed = True
        try:
            self._zeroconf.unregister_service(self._info)
        finally:
            self._zeroconf.close()

    def __enter__(self) -> "AdvertiserHandle":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def start_advertiser(
    name: str,
    port: int,
    txt: Mapping[str, TxtValue],
    address: str,
    service_name: Optional[str] = None,
) -> AdvertiserHandle:
    """Registers the service and returns once it is announced (probing takes about 1-2 s).

    name: the device's name; the instance label unless service_name is given.
    port: the HTTPS port the client connects to.
    txt: TXT entries as the client reads them ("name", "device", "fp", optionally "pin-sni").
    address: the IPv4 address to bind to and to announce (the A record of the host).
    service_name: the instance label when it should differ from name.
    """
    from zeroconf import IPVersion, ServiceInfo, Zeroconf

    packed = socket.inet_aton(address)  # IPv4 only; raises OSError on anything else
    if not 0 < int(port) < 65536:
        raise ValueError(f"invalid port {port}")
    label = (service_name or name).strip().rstrip(".")
    if not label:
        raise ValueError("empty service name")
    device = txt.get("device") if isinstance(txt.get("device"), str) else None
    host = host_label(device or label) + ".local."
    info = ServiceInfo(
        SERVICE_TYPE,
        f"{label}.{SERVICE_TYPE}",
        addresses=[packed],
        port=int(port),
        properties=_txt_bytes(txt),
        server=host,
    )
    zeroconf = Zeroconf(interfaces=[address], ip_version=IPVersion.V4Only)
    try:
        zeroconf.register_service(info, allow_name_change=False)
    except BaseException:
        zeroconf.close()
        raise
    return AdvertiserHandle(zeroconf, info)
