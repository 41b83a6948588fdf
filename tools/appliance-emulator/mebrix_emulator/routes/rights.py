"""The signed-in account's profile and the people that can be picked for shares and projects."""

from ..content import forbidden, invalid
from ..router import HttpError, Response
from ..state import PREFERENCE_CATALOG
from .common import body_object, viewer


def profile(state, user) -> dict:
    return {"id": user["id"], "username": user["username"], "display_name": user.get("display_name"),
            "avatar": user.get("avatar"), "avatar_choices": list(state.device.get("avatar_choices", [])),
            "preferences": dict(user.get("preferences", {})), "preference_catalog": PREFERENCE_CATALOG}


def register(router, emulator) -> None:
    state = emulator.state
    content = emulator.content

    @router.patch("/api/v1/me")
    async def update_me(request):
        user = viewer(emulator, request)
        body = body_object(request)
        if not set(body) & {"display_name", "avatar", "preferences"}:
            raise invalid("Nichts zu ändern.", "display_name, avatar oder preferences erwartet")
        changes = {}
        if "display_name" in body:
            name = body["display_name"]
            if not isinstance(name, str) or not name.strip():
                raise HttpError(400, "Der Anzeigename darf nicht leer sein.", code="display_name_invalid")
            if len(name.strip()) > 80:
                raise HttpError(400, "Der Anzeigename ist zu lang (höchstens 80 Zeichen).", code="display_name_invalid")
            changes["display_name"] = name.strip()
        if "avatar" in body:
            avatar = body["avatar"]
            if avatar is not None and avatar not in state.device.get("avatar_choices", []):
                raise HttpError(400, "Diesen Avatar bietet das Gerät nicht an.", code="avatar_unknown")
            changes["avatar"] = avatar
        if "preferences" in body:
            preferences = body["preferences"]
            if not isinstance(preferences, dict):
                raise invalid("Ungültige Angaben.", "preferences: Objekt erwartet")
            merged = dict(user.get("preferences", {}))
            for key, value in preferences.items():
                if key not in PREFERENCE_CATALOG["keys"]:
                    raise HttpError(400, f"Unbekannte Einstellung „{key}“.", code="preference_unknown")
                if value is None:
                    merged.pop(key, None)
                elif not isinstance(value, str):
                    raise invalid("Ungültige Angaben.", f"preferences.{key}: Text oder null erwartet")
                else:
                    merged[key] = value
            changes["preferences"] = merged
        user.update(changes)
        return Response.json(profile(state, user))

    @router.get("/api/v1/users/selectable")
    async def selectable(request):
        user = viewer(emulator, request)
        if not content.has_content(user) and "users.manage" not in content.rights(user):
            raise forbidden("Dieses Konto darf keine Personen auswählen.")
        people = [u for u in state.users
                  if u["id"] != user["id"] and u.get("active", True) and "recordings.create" in content.rights(u)]
        people.sort(key=lambda u: (u.get("display_name") or u["username"]).lower())
        return Response.json({"users": [{"id": u["id"], "username": u["username"],
                                         "display_name": u.get("display_name"), "avatar": u.get("avatar")}
                                        for u in people]})
