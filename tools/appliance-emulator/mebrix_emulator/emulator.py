"""Wires the appliance together: state, certificates, faults, records and both listeners."""

import asyncio
import os
import shutil
import sys
import tempfile

from . import certificates, routes
from .content import Content
from .control import ControlServer
from .faults import Faults
from .records import Records
from .router import Router
from .state import State
from .tls_server import ApplianceServer


class Emulator:
    def __init__(self, name: str, data_dir=None, demo: bool = False, verbose: bool = False):
        self.name = name
        self.demo = demo
        self.verbose = verbose
        self.runtime_dir = tempfile.mkdtemp(prefix="mebrix-emulator-")
        cert_dir = data_dir or self.runtime_dir
        if data_dir:
            os.makedirs(data_dir, exist_ok=True)
        self.original_certificate = certificates.load_or_generate(cert_dir, name)
        self.certificate = self.original_certificate
        self._generated = 0
        self.require_sni = None
        self.sni_alert = "unrecognized_name"
        self.state = State(name)
        self.content = Content(self.state, demo)
        self.faults = Faults()
        self.records = Records()
        self.router = Router()
        routes.register_all(self.router, self)
        self.appliance = ApplianceServer(self)
        self.control = ControlServer(self)
        self.host = None
        self.port = None
        self.control_port = None

    @property
    def control_url(self) -> str:
        return f"http://127.0.0.1:{self.control_port}"

    async def start(self, host: str, port: int) -> None:
        self.host = host
        self.port = await self.appliance.start(host, port)
        self.control_port = await self.control.start()

    async def stop(self) -> None:
        await self.appliance.stop()
        await self.control.stop()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def reset(self) -> None:
        self.certificate = self.original_certificate
        self.require_sni = None
        self.sni_alert = "unrecognized_name"
        self.faults.clear()
        self.records.clear()
        self.state.reset()
        self.content.reset()
        self.upload.reset()

    async def rotate_certificate(self, name: str) -> certificates.Certificate:
        self._generated += 1
        stem = f"extra-{self._generated}-"
        self.certificate = await asyncio.to_thread(certificates.generate, name, self.runtime_dir, stem)
        return self.certificate

    def use_certificate(self, cert_pem: str, key_pem: str) -> certificates.Certificate:
        self._generated += 1
        self.certificate = certificates.from_pem(cert_pem, key_pem, self.runtime_dir, f"given-{self._generated}-")
        return self.certificate

    def restore_certificate(self) -> certificates.Certificate:
        self.certificate = self.original_certificate
        return self.certificate

    def overview(self) -> dict:
        return {
            "port": self.port,
            "host": self.host,
            "fingerprint": self.certificate.fingerprint,
            "name": self.certificate.name,
            "device": self.name,
            "original_fingerprint": self.original_certificate.fingerprint,
            "control": self.control_url,
            "require_sni": self.require_sni,
            "open_connections": len(self.appliance.tracker.live),
            "powered": self.appliance.server is not None,
            "demo": self.demo,
        }

    def log_request(self, request, fault) -> None:
        note = f" [fault {fault.id}]" if fault else ""
        sni = request.connection.sni if request.connection else None
        print(f"mebrix-emulator: {request.method} {request.path} (sni {sni}){note}", file=sys.stderr, flush=True)
