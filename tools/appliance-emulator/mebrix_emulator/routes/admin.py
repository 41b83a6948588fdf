"""Administration: accounts, roles and rights, projects' leads, oversight, audit log, factory reset.

Only accounts with "users.manage" get here, and nothing here shows meeting content.
"""

import re
import secrets

from ..content import conflict, forbidden, invalid, not_found
from ..router import Response
from .common import body_object, no_content, number, text_field, viewer

KNOWN_RIGHTS = ["users.manage", "recordings.create", "projects.create", "oversight.read"]
ASSIGNABLE_RIGHTS = ["users.manage", "recordings.create", "projects.create"]
NAME_PATTERN = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]{1,63}$")
START_ALPHABET = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"


def start_password() -> str:
    letters = "".join(secrets.choice(START_ALPHABET) for _ in range(8))
    digits = "".join(secrets.choice("23456789") for _ in range(4))
    return f"{letters[:4]}-{digits}-{letters[4:]}"


def register(router, emulator) -> None:
    state = emulator.state
    content = emulator.content

    def administrator(request):
        user = viewer(emulator, request)
        if "users.manage" not in state.rights_of(user):
            raise forbidden("Nur Konten mit dem Recht zur Nutzerverwaltung dürfen das.")
        return user

    def account(user_id):
        found = content.user_by_id(user_id)
        if found is None:
            raise not_found("Konto")
        return found

    def group_by_id(group_id):
        found = next((g for g in state.groups if g["id"] == group_id), None)
        if found is None:
            raise not_found("Rolle")
        return found

    def user_json(u):
        return {"id": u["id"], "username": u["username"], "display_name": u.get("display_name"),
                "avatar": u.get("avatar"), "active": u.get("active", True), "groups": list(u.get("groups", [])),
                "rights": state.rights_of(u)}

    def group_json(g):
        return {"id": g["id"], "name": g["name"], "rights": list(g.get("rights", [])),
                "protected_rights": list(g.get("protected_rights", [])), "deletable": g.get("deletable", True),
                "member_count": sum(1 for u in state.users if g["name"] in u.get("groups", []))}

    def active_admins(users=None):
        return [u for u in (users if users is not None else state.users)
                if u.get("active", True) and "users.manage" in state.rights_of(u)]

    def keeps_an_admin(change) -> bool:
        """Whether an active account with users.manage remains after applying change(copy of users)."""
        import copy
        saved_users = state.users
        trial = copy.deepcopy(state.users)
        change(trial)
        state.users = trial
        try:
            return bool(active_admins(trial))
        finally:
            state.users = saved_users

    def audit(actor, action, text, target, kind, label, detail=None):
        content.log(actor, action, text, target, kind, label, detail)

    # --- accounts ----------------------------------------------------------------------------
    @router.get("/api/v1/admin/users")
    async def users(request):
        administrator(request)
        return Response.json({"users": [user_json(u) for u in state.users]})

    @router.post("/api/v1/admin/users")
    async def create_user(request):
        actor = administrator(request)
        name = text_field(body_object(request), "username", limit=64)
        if not NAME_PATTERN.match(name):
            raise invalid("Der Benutzername enthält unzulässige Zeichen.",
                          "username: Buchstaben, Ziffern, Punkt, Bindestrich, Unterstrich; 2 bis 64 Zeichen")
        if state.user(name) is not None:
            raise conflict("Diesen Benutzernamen gibt es schon.", "username_taken")
        password = start_password()
        user_id = "u-" + re.sub(r"[^a-z0-9]+", "-", name.lower())
        while content.user_by_id(user_id) is not None:
            user_id += "-2"
        state.users.append({"id": user_id, "username": name, "display_name": None, "avatar": None,
                            "password": password, "groups": ["user"], "active": True})
        audit(actor, "user.create", "Konto angelegt", user_id, "user", name)
        return Response.json({"id": user_id, "username": name, "start_password": password}, 201)

    @router.post("/api/v1/admin/users/{id}/reset-password")
    async def reset_password(request):
        actor = administrator(request)
        user = account(request.params["id"])
        user["password"] = start_password()
        state.revoke_tokens(user["username"])
        audit(actor, "user.password_reset", "Passwort zurückgesetzt", user["id"], "user", user["username"])
        return Response.json({"id": user["id"], "username": user["username"], "start_password": user["password"]})

    async def set_active(request, active: bool):
        actor = administrator(request)
        user = account(request.params["id"])
        if not active:
            if user["id"] == actor["id"]:
                raise conflict("Das eigene Konto lässt sich nicht deaktivieren.", "self_deactivation")

            def change(users):
                next(u for u in users if u["id"] == user["id"])["active"] = False
            if not keeps_an_admin(change):
                raise conflict("Das letzte aktive Verwaltungskonto lässt sich nicht deaktivieren.", "last_admin")
        user["active"] = active
        audit(actor, "user.activate" if active else "user.deactivate",
              "Konto aktiviert" if active else "Konto deaktiviert", user["id"], "user", user["username"])
        return Response.json(user_json(user))

    @router.post("/api/v1/admin/users/{id}/activate")
    async def activate(request):
        return await set_active(request, True)

    @router.post("/api/v1/admin/users/{id}/deactivate")
    async def deactivate(request):
        return await set_active(request, False)

    @router.post("/api/v1/admin/users/{id}/groups")
    async def add_to_group(request):
        actor = administrator(request)
        user = account(request.params["id"])
        name = text_field(body_object(request), "group_name", limit=64)
        group = next((g for g in state.groups if g["name"] == name), None)
        if group is None:
            raise invalid("Diese Rolle gibt es nicht.", f"group_name: unbekannt ({name})")
        if name not in user.setdefault("groups", []):
            user["groups"].append(name)
            audit(actor, "group.add_member", "Rolle zugewiesen", user["id"], "user", user["username"],
                  {"group": name})
        return Response.json(user_json(user))

    @router.delete("/api/v1/admin/users/{id}/groups/{group}")
    async def remove_from_group(request):
        actor = administrator(request)
        user = account(request.params["id"])
        name = request.params["group"]
        if name in user.get("groups", []):
            def change(users):
                next(u for u in users if u["id"] == user["id"])["groups"].remove(name)
            if not keeps_an_admin(change):
                raise conflict("Ohne diese Rolle bliebe kein Konto, das Nutzer verwalten darf.", "last_admin")
            user["groups"].remove(name)
            audit(actor, "group.remove_member", "Rolle entzogen", user["id"], "user", user["username"],
                  {"group": name})
        return no_content()

    # --- roles -------------------------------------------------------------------------------
    @router.get("/api/v1/admin/groups")
    async def groups(request):
        administrator(request)
        return Response.json({"groups": [group_json(g) for g in state.groups],
                              "assignable_rights": ASSIGNABLE_RIGHTS})

    @router.post("/api/v1/admin/groups")
    async def create_group(request):
        actor = administrator(request)
        name = text_field(body_object(request), "name", limit=64)
        if any(g["name"].lower() == name.lower() for g in state.groups):
            raise conflict("Eine Rolle mit diesem Namen gibt es schon.", "group_exists")
        group = {"id": content.new_id("g"), "name": name, "rights": [], "protected_rights": [], "deletable": True}
        state.groups.append(group)
        audit(actor, "group.create", "Rolle angelegt", group["id"], "group", name)
        return Response.json(group_json(group), 201)

    @router.delete("/api/v1/admin/groups/{id}")
    async def delete_group(request):
        actor = administrator(request)
        group = group_by_id(request.params["id"])
        if not group.get("deletable", True):
            raise conflict("Systemrollen lassen sich nicht löschen.", "group_protected")

        def change(users):
            for u in users:
                if group["name"] in u.get("groups", []):
                    u["groups"].remove(group["name"])
        saved = list(state.groups)
        state.groups.remove(group)
        try:
            if not keeps_an_admin(change):
                raise conflict("Ohne diese Rolle bliebe kein Konto, das Nutzer verwalten darf.", "last_admin")
        except Exception:
            state.groups[:] = saved
            raise
        for u in state.users:
            if group["name"] in u.get("groups", []):
                u["groups"].remove(group["name"])
        audit(actor, "group.delete", "Rolle gelöscht", group["id"], "group", group["name"])
        return no_content()

    @router.post("/api/v1/admin/groups/{id}/rights")
    async def grant(request):
        actor = administrator(request)
        group = group_by_id(request.params["id"])
        right = text_field(body_object(request), "right", limit=64)
        if right not in KNOWN_RIGHTS:
            raise invalid("Dieses Recht gibt es nicht.", f"right: unbekannt ({right})")
        if right not in ASSIGNABLE_RIGHTS:
            raise conflict("Dieses Recht wird nur direkt am Gerät vergeben.", "right_not_assignable")
        if right not in group.setdefault("rights", []):
            group["rights"].append(right)
            audit(actor, "right.grant", "Recht erteilt", group["id"], "group", group["name"], {"right": right})
        return Response.json(group_json(group))

    @router.delete("/api/v1/admin/groups/{id}/rights/{right}")
    async def revoke(request):
        actor = administrator(request)
        group = group_by_id(request.params["id"])
        right = request.params["right"]
        if right in group.get("protected_rights", []):
            raise conflict("Kernrecht dieser Rolle; es lässt sich nicht entziehen.", "right_protected")
        if right not in ASSIGNABLE_RIGHTS and right in group.get("rights", []):
            raise conflict("Dieses Recht wird nur direkt am Gerät vergeben.", "right_not_assignable")
        if right in group.get("rights", []):
            group["rights"].remove(right)
            if not active_admins():
                group["rights"].append(right)
                raise conflict("Ohne dieses Recht bliebe kein Konto, das Nutzer verwalten darf.", "last_admin")
            audit(actor, "right.revoke", "Recht entzogen", group["id"], "group", group["name"], {"right": right})
        return no_content()

    # --- projects, oversight, audit ----------------------------------------------------------
    @router.get("/api/v1/admin/projects")
    async def projects(request):
        administrator(request)
        result = []
        for project in content.projects.values():
            leads = [content.user_by_id(u) for u, role in project["members"].items() if role == "lead"]
            leads = [u for u in leads if u is not None]
            active = [u for u in leads if u.get("active", True)]
            result.append({"id": project["id"], "name": project["name"], "member_count": len(project["members"]),
                           "leads": [u.get("display_name") or u["username"] for u in leads],
                           "active_leads": [u.get("display_name") or u["username"] for u in active],
                           "needs_lead": not active, "created_at": content.project_json(project)["created_at"]})
        return Response.json({"projects": result})

    @router.get("/api/v1/admin/oversight")
    async def oversight(request):
        administrator(request)
        holders = [u for u in state.users if "oversight.read" in state.rights_of(u)]
        return Response.json({"holders": [{"id": u["id"], "username": u["username"],
                                           "display_name": u.get("display_name"), "active": u.get("active", True)}
                                          for u in holders]})

    @router.get("/api/v1/admin/audit")
    async def audit_log(request):
        administrator(request)
        limit = number(request, "limit", 100, 1, 500)
        offset = number(request, "offset", 0, 0, None)
        entries = sorted(content.audit, key=lambda e: (e["at"], e["id"]), reverse=True)
        return Response.json({"entries": [content.audit_json(e) for e in entries[offset:offset + limit]],
                              "total": len(entries), "limit": limit, "offset": offset})

    @router.post("/api/v1/admin/factory-reset")
    async def factory_reset(request):
        actor = administrator(request)
        body = body_object(request)
        if body.get("confirm") != "DELETE":
            raise invalid("Zur Bestätigung muss \"DELETE\" mitgeschickt werden.", "confirm: \"DELETE\" erwartet")
        delete_accounts = body.get("delete_accounts", False)
        if not isinstance(delete_accounts, bool):
            raise invalid("Ungültige Angaben.", "delete_accounts: true oder false erwartet")
        counts = {
            "sessions": len(content.meetings),
            "artifacts": sum(len(m["artifacts"]) for m in content.meetings.values()),
            "summaries": sum(1 for m in content.meetings.values() if m["summary"]),
            "jobs": len(content.jobs),
            "shares": sum(len(m["shares"]) for m in content.meetings.values()),
            "projects": len(content.projects),
            "project_members": sum(len(p["members"]) for p in content.projects.values()),
            "audit_entries": len(content.audit),
        }
        models = content.models
        content.reset(empty=True, settings=False)
        content.models = models
        if delete_accounts:
            keep = [u for u in state.users if "users.manage" in state.rights_of(u)]
            gone = [u for u in state.users if u not in keep]
            for u in gone:
                state.revoke_tokens(u["username"])
            state.users[:] = keep
            counts["users"] = len(gone)
            # Everybody signs in again, the caller too.
            state.revoke_tokens()
        content.log(actor, "device.factory_reset", "Gerät zurückgesetzt", None, "device", state.device_name,
                    {"delete_accounts": delete_accounts})
        return Response.json({"deleted_rows": counts, "delete_accounts": delete_accounts})
