"""The control interface for tests: plain HTTP with JSON on 127.0.0.1."""

import asyncio
import sys

from . import control_content, control_recording, control_upload
from .faults import FaultError
from .http11 import ByteStream, HttpServerSession
from .router import HttpError, Response, Router
from .state import iso_utc
from .tls_server import ALERTS, ConnectionTracker, close_writer


def _error(status: int, text: str) -> Response:
    return Response.json({"error": text}, status)


def _body(request) -> dict:
    if not request.body.strip():
        return {}
    try:
        value = request.json()
    except HttpError:
        raise _Bad("the body is not JSON")
    if not isinstance(value, dict):
        raise _Bad("the body must be a JSON object")
    return value


class _Bad(Exception):
    pass


def _number(params, key, default, cast=float):
    try:
        return cast(params.get(key, default))
    except (TypeError, ValueError):
        raise _Bad(f"{key}: a number expected")


def _truthy(value) -> bool:
    return str(value).lower() in ("1", "true", "yes")


def build_router(emulator) -> Router:
    router = Router()
    state = emulator.state

    def route(method, path):
        def wrap(handler):
            async def guarded(request):
                try:
                    return await handler(request)
                except _Bad as bad:
                    return _error(400, str(bad))
                except FaultError as bad:
                    return _error(400, str(bad))
            router.add(method, path, guarded)
            return handler
        return wrap

    @route("GET", "/")
    @route("GET", "/status")
    async def overview(request):
        return Response.json(emulator.overview())

    @route("POST", "/reset")
    async def reset(request):
        await emulator.appliance.power(True, emulator.host, emulator.port)
        emulator.reset()
        return Response.json(emulator.overview())

    @route("POST", "/power")
    async def power(request):
        on = _body(request).get("on")
        if not isinstance(on, bool):
            raise _Bad("on: true or false expected")
        powered = await emulator.appliance.power(on, emulator.host, emulator.port)
        return Response.json({"powered": powered})

    @route("POST", "/certificate")
    async def certificate(request):
        body = _body(request)
        if body.get("restore"):
            cert = emulator.restore_certificate()
        elif "cert_pem" in body or "key_pem" in body:
            cert_pem, key_pem = body.get("cert_pem"), body.get("key_pem")
            if not isinstance(cert_pem, str) or not isinstance(key_pem, str):
                raise _Bad("cert_pem and key_pem: PEM texts expected")
            try:
                cert = emulator.use_certificate(cert_pem, key_pem)
            except ValueError as error:
                raise _Bad(f"certificate: {error}")
        else:
            name = body.get("name", emulator.certificate.name)
            if not isinstance(name, str) or not name.strip():
                raise _Bad("name: a non-empty text expected")
            cert = await emulator.rotate_certificate(name.strip())
        return Response.json({"fingerprint": cert.fingerprint, "name": cert.name,
                              "original": cert is emulator.original_certificate})

    @route("POST", "/sni")
    async def sni(request):
        body = _body(request)
        if "require" not in body:
            raise _Bad("require: a name, true or null expected")
        required = body["require"]
        if required is True:
            required = emulator.certificate.name
        if required is False:
            required = None
        if required is not None and (not isinstance(required, str) or not required):
            raise _Bad("require: a name, true or null expected")
        alert = body.get("alert", "unrecognized_name")
        if alert not in ALERTS:
            raise _Bad("alert: one of " + ", ".join(sorted(ALERTS)))
        emulator.require_sni = required
        emulator.sni_alert = alert
        return Response.json({"require": required, "alert": alert})

    # --- faults ------------------------------------------------------------------------------
    @route("POST", "/connection-faults")
    async def add_connection_fault(request):
        return Response.json({"id": emulator.faults.add_connection_fault(_body(request)).id})

    @route("GET", "/connection-faults")
    async def list_connection_faults(request):
        return Response.json({"faults": [f.describe() for f in emulator.faults.connection_faults]})

    @route("DELETE", "/connection-faults")
    async def clear_connection_faults(request):
        emulator.faults.connection_faults.clear()
        return Response.json({"faults": []})

    @route("POST", "/faults")
    async def add_fault(request):
        return Response.json({"id": emulator.faults.add_request_fault(_body(request)).id})

    @route("GET", "/faults")
    async def list_faults(request):
        return Response.json({"faults": [f.describe() for f in emulator.faults.request_faults]})

    @route("DELETE", "/faults")
    async def clear_faults(request):
        emulator.faults.request_faults.clear()
        return Response.json({"faults": []})

    async def remove_fault(request):
        if not emulator.faults.remove(request.params["id"]):
            return _error(404, "no such fault")
        return Response.json({"removed": request.params["id"]})

    route("DELETE", "/faults/{id}")(remove_fault)
    route("DELETE", "/connection-faults/{id}")(remove_fault)

    @route("POST", "/drop")
    async def drop(request):
        return Response.json({"dropped": emulator.appliance.drop_all()})

    # --- records -----------------------------------------------------------------------------
    @route("GET", "/requests")
    async def requests(request):
        params = request.query_params
        if "min" in params:
            wanted = _number(params, "min", 1, int)
            await emulator.records.wait_for(lambda: len(emulator.records.requests()) >= wanted,
                                            _number(params, "timeout", 5.0))
        return Response.json({"requests": emulator.records.requests(_truthy(params.get("clear")))})

    @route("DELETE", "/requests")
    async def clear_requests(request):
        emulator.records.requests(clear=True)
        return Response.json({"requests": []})

    @route("GET", "/connections")
    async def connections(request):
        params = request.query_params
        if "min" in params:
            wanted = _number(params, "min", 1, int)
            await emulator.records.wait_for(lambda: emulator.records.closed_count() >= wanted,
                                            _number(params, "timeout", 5.0))
        return Response.json({"connections": emulator.records.connections(_truthy(params.get("clear")))})

    @route("DELETE", "/connections")
    async def clear_connections(request):
        emulator.records.connections(clear=True)
        return Response.json({"connections": []})

    # --- accounts, tokens, time --------------------------------------------------------------
    @route("GET", "/users")
    async def users(request):
        return Response.json({"users": [
            {"username": u["username"], "password": u["password"], "active": u.get("active", True),
             "groups": u.get("groups", []), "display_name": u.get("display_name"), "id": u["id"]}
            for u in state.users]})

    @route("PATCH", "/users/{name}")
    async def patch_user(request):
        user = state.user(request.params["name"])
        if user is None:
            return _error(404, "no such user")
        body = _body(request)
        if "active" in body:
            if not isinstance(body["active"], bool):
                raise _Bad("active: true or false expected")
            user["active"] = body["active"]
        if "password" in body:
            if not isinstance(body["password"], str):
                raise _Bad("password: a text expected")
            user["password"] = body["password"]
        if "groups" in body:
            if not isinstance(body["groups"], list) or not all(isinstance(g, str) for g in body["groups"]):
                raise _Bad("groups: a list of texts expected")
            user["groups"] = list(body["groups"])
        return Response.json(state.identity(user) | {"active": user.get("active", True)})

    @route("POST", "/tokens")
    async def tokens(request):
        body = _body(request)
        user = state.user(body.get("username"))
        if user is None:
            return _error(404, "no such user")
        lifetime = body.get("expires_in")
        if lifetime is not None and (isinstance(lifetime, bool) or not isinstance(lifetime, (int, float))):
            raise _Bad("expires_in: seconds expected")
        token, expires = state.issue_token(user, body.get("client", "device"), lifetime)
        return Response.json({"token": token, "expires_at": iso_utc(expires)})

    @route("DELETE", "/tokens")
    async def revoke(request):
        username = _body(request).get("username")
        return Response.json({"revoked": state.revoke_tokens(username if isinstance(username, str) else None)})

    @route("DELETE", "/lockouts")
    async def lockouts(request):
        state.clear_lockouts()
        return Response.json({"lockouts": []})

    @route("POST", "/clock")
    async def clock(request):
        advance = _body(request).get("advance", 0)
        if isinstance(advance, bool) or not isinstance(advance, (int, float)):
            raise _Bad("advance: seconds expected")
        state.clock_offset += advance
        return Response.json({"offset": state.clock_offset})

    control_content.register(route, emulator, _Bad)
    control_recording.register(route, emulator, _Bad)
    control_upload.register(route, emulator, _Bad)
    return router


class ControlServer:
    def __init__(self, emulator):
        self.emulator = emulator
        self.router = build_router(emulator)
        self.tracker = ConnectionTracker()
        self.server = None

    async def start(self) -> int:
        self.server = await asyncio.start_server(self._on_client, "127.0.0.1", 0)
        return self.server.sockets[0].getsockname()[1]

    async def stop(self) -> None:
        if self.server is not None:
            self.server.close()
        await self.tracker.close_all()
        if self.server is not None:
            await self.server.wait_closed()

    async def _on_client(self, reader, writer) -> None:
        task = asyncio.current_task()
        self.tracker.tasks.add(task)
        try:
            await HttpServerSession(ByteStream(reader), writer, self.router).serve()
        except asyncio.CancelledError:
            pass
        except (ConnectionError, OSError):
            pass
        except Exception as error:
            print(f"mebrix-emulator: control: {error!r}", file=sys.stderr, flush=True)
        finally:
            await close_writer(writer, self.tracker.stopping)
            self.tracker.tasks.discard(task)
