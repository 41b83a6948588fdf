"""Sign-in, identity and password change, with the lock-out after repeated failures."""

from ..router import HttpError, Response
from ..state import LOCK_SECONDS, iso_utc

LOCKED_DETAIL = "Zu viele Fehlversuche. Das Konto ist fuer 15 Minuten gesperrt."


def locked_error() -> HttpError:
    return HttpError(429, LOCKED_DETAIL, headers=[("Retry-After", str(LOCK_SECONDS))])


def disabled_error() -> HttpError:
    return HttpError(403, "Das Konto ist deaktiviert.", code="account_disabled")


def current_user(emulator, request):
    """The active account of the request's bearer token, or HttpError 401/403.

    Every API family that needs a signed-in user calls this.
    """
    token = request.bearer()
    if token is None:
        raise HttpError(401, "Nicht angemeldet.", headers=[("WWW-Authenticate", "Bearer")])
    user = emulator.state.token_user(token)
    if user is None:
        raise HttpError(401, "Der Token ist ungueltig oder abgelaufen.", headers=[("WWW-Authenticate", "Bearer")])
    if not user.get("active", True):
        raise disabled_error()
    return user


def _texts(body, *keys):
    if not isinstance(body, dict):
        raise HttpError(422, "Der Inhalt muss ein JSON-Objekt sein.", code="validation_error",
                        problems=[f"{k}: Text erwartet" for k in keys])
    problems = [f"{k}: Text erwartet" for k in keys if not isinstance(body.get(k), str)]
    if problems:
        raise HttpError(422, "Pflichtfelder fehlen.", code="validation_error", problems=problems)
    return [body[k] for k in keys]


def register(router, emulator) -> None:
    state = emulator.state

    @router.post("/api/v1/auth/login")
    async def login(request):
        username, password = _texts(request.json(), "username", "password")
        body = request.json()
        client = body.get("client") if isinstance(body.get("client"), str) else None
        if state.is_locked(username):
            state.extend_lock(username)
            raise locked_error()
        user = state.user(username)
        if not state.password_matches(user, password):
            state.count_failure(username)
            raise HttpError(401, "Nutzername oder Passwort ist falsch.", code="invalid_credentials")
        if not user.get("active", True):
            raise disabled_error()
        state.clear_failures(username)
        token, expires = state.issue_token(user, client)
        return Response.json({
            "token": token,
            "token_type": "bearer",
            "expires_at": iso_utc(expires),
            "user": state.identity(user),
        })

    @router.get("/api/v1/auth/me")
    async def me(request):
        return Response.json(state.identity(current_user(emulator, request)))

    @router.post("/api/v1/auth/change-password")
    async def change_password(request):
        user = current_user(emulator, request)
        current, new = _texts(request.json(), "current_password", "new_password")
        if state.is_locked(user["username"]):
            state.extend_lock(user["username"])
            raise locked_error()
        if not state.password_matches(user, current):
            state.count_failure(user["username"])
            raise HttpError(403, "Das bisherige Passwort stimmt nicht.", code="current_password_wrong")
        problems = state.password_problems(user, new)
        if problems:
            raise HttpError(400, "Das neue Passwort erfuellt die Anforderungen nicht.",
                            code="password_rejected", problems=problems)
        user["password"] = new
        state.clear_failures(user["username"])
        ended = state.revoke_tokens(user["username"], keep=request.bearer())
        return Response.json({"other_sessions_ended": ended})
