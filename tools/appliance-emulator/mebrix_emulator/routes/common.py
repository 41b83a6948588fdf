"""Helpers shared by the content families: the signed-in viewer, query numbers, body fields."""

from typing import Any, Dict, Optional

from ..content import invalid
from ..router import Response
from .auth import current_user


def viewer(emulator, request):
    """The signed-in account, after the content caught up with the clock."""
    user = current_user(emulator, request)
    emulator.content.sync()
    return user


def number(request, name: str, default: int, low: int, high: Optional[int]) -> int:
    text = request.query_params.get(name)
    if text is None or text == "":
        return default
    try:
        value = int(text)
    except ValueError:
        raise invalid("Ungültige Abfrage.", f"{name}: ganze Zahl erwartet")
    if value < low or (high is not None and value > high):
        bound = f"{low}..{high}" if high is not None else f">= {low}"
        raise invalid("Ungültige Abfrage.", f"{name}: Wert {bound} erwartet")
    return value


def body_object(request) -> Dict[str, Any]:
    body = request.json()
    if not isinstance(body, dict):
        raise invalid("Der Inhalt muss ein JSON-Objekt sein.", "body: Objekt erwartet")
    return body


def text_field(body: Dict[str, Any], key: str, *, required: bool = True, limit: int = 200) -> Optional[str]:
    """The trimmed, non-blank text under key (None when absent and not required)."""
    value = body.get(key)
    if value is None and not required:
        return None
    if not isinstance(value, str) or not value.strip():
        raise invalid("Pflichtfeld fehlt oder ist leer.", f"{key}: nicht-leerer Text erwartet")
    value = value.strip()
    if len(value) > limit:
        raise invalid("Der Text ist zu lang.", f"{key}: höchstens {limit} Zeichen")
    return value


def no_content() -> Response:
    return Response(204)
