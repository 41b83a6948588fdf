"""Projects: list, create, read, edit, delete, their meetings, members and roles, appointed leads."""

import re

from ..content import PROJECT_ROLES, conflict, forbidden, invalid, not_found
from ..router import Response
from .common import body_object, no_content, text_field, viewer
from .sessions import page

COLOR = re.compile(r"^#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$")


def register(router, emulator) -> None:
    state = emulator.state
    content = emulator.content

    def project_of(request):
        user = viewer(emulator, request)
        return user, content.visible_project(user, request.params["id"])

    def project_json(user, project):
        return {**content.project_json(project), "my_role": content.role_in(project, user["id"])}

    def require_lead(user, project):
        if not content.leads_project(user, project):
            raise forbidden("Nur die Projektleitung darf das.")

    def fields(body, creating: bool):
        changes = {}
        if creating or "name" in body:
            changes["name"] = text_field(body, "name")
        if "description" in body:
            description = body["description"]
            if description is not None and not isinstance(description, str):
                raise invalid("Ungültige Angaben.", "description: Text erwartet")
            if description is not None and len(description) > 2000:
                raise invalid("Die Beschreibung ist zu lang.", "description: höchstens 2000 Zeichen")
            changes["description"] = (description or "").strip()
        if "color" in body:
            color = body["color"]
            if color is None or (isinstance(color, str) and not color.strip()):
                changes["color"] = "#7877C6"
            elif not isinstance(color, str) or not COLOR.match(color.strip()):
                raise invalid("Ungültige Farbe.", "color: #RRGGBB oder #AARRGGBB erwartet")
            else:
                changes["color"] = "#" + color.strip().lstrip("#").upper()
        return changes

    def name_taken(name, except_id=None) -> bool:
        return any(p["name"].lower() == name.lower() and p["id"] != except_id for p in content.projects.values())

    @router.get("/api/v1/projects")
    async def list_projects(request):
        user = viewer(emulator, request)
        content.require_content(user)
        found = [p for p in content.projects.values() if content.project_visible(user, p)]
        found.sort(key=lambda p: p["name"].lower())
        return Response.json({"projects": [project_json(user, p) for p in found], "total": len(found)})

    @router.post("/api/v1/projects")
    async def create_project(request):
        user = viewer(emulator, request)
        if "projects.create" not in content.rights(user):
            raise forbidden("Dieses Konto darf keine Projekte anlegen.")
        changes = fields(body_object(request), creating=True)
        if name_taken(changes["name"]):
            raise conflict("Ein Projekt mit diesem Namen gibt es schon.", "project_name_taken")
        project = content.add_project(changes["name"], owner_id=user["id"], description=changes.get("description", ""),
                                      color=changes.get("color"))
        return Response.json(project_json(user, project), 201)

    @router.get("/api/v1/projects/{id}")
    async def get_project(request):
        user, project = project_of(request)
        return Response.json(project_json(user, project))

    @router.patch("/api/v1/projects/{id}")
    async def update_project(request):
        user, project = project_of(request)
        require_lead(user, project)
        body = body_object(request)
        if not set(body) & {"name", "description", "color"}:
            raise invalid("Nichts zu ändern.", "name, description oder color erwartet")
        changes = fields(body, creating=False)
        if "name" in changes and name_taken(changes["name"], project["id"]):
            raise conflict("Ein Projekt mit diesem Namen gibt es schon.", "project_name_taken")
        project.update(changes)
        project["updated_at"] = content.now()
        return Response.json(project_json(user, project))

    @router.delete("/api/v1/projects/{id}")
    async def delete_project(request):
        user, project = project_of(request)
        require_lead(user, project)
        left = len(content.project_meetings(project["id"]))
        if left:
            raise conflict(f"Das Projekt enthält noch {left} Meeting(s); erst diese löschen oder verschieben.",
                           "project_not_empty")
        del content.projects[project["id"]]
        return no_content()

    @router.get("/api/v1/projects/{id}/sessions")
    async def project_sessions(request):
        _, project = project_of(request)
        return Response.json(page(content, content.project_meetings(project["id"]), request, 50, 200))

    # --- members -----------------------------------------------------------------------------
    def member_json(user_id, role):
        user = content.user_by_id(user_id) or {"id": user_id, "username": user_id}
        return {"id": user_id, "user_id": user_id, "username": user["username"],
                "display_name": user.get("display_name"), "avatar": user.get("avatar"), "role": role,
                "active": user.get("active", True)}

    def role_from(body):
        role = body.get("role")
        role = "lead" if role == "manager" else role
        if role not in PROJECT_ROLES:
            raise invalid("Ungültige Rolle.", "role: guest, member oder lead erwartet")
        return role

    def leads(project):
        return [u for u, role in project["members"].items() if role == "lead"]

    @router.get("/api/v1/projects/{id}/members")
    async def members(request):
        _, project = project_of(request)
        holders = [u for u in state.users if "oversight.read" in state.rights_of(u) and u["id"] not in project["members"]]
        return Response.json({"project_id": project["id"],
                              "members": [member_json(u, r) for u, r in project["members"].items()],
                              "oversight": [{"id": u["id"], "username": u["username"]} for u in holders]})

    @router.post("/api/v1/projects/{id}/members")
    async def add_member(request):
        user, project = project_of(request)
        require_lead(user, project)
        body = body_object(request)
        name = text_field(body, "username")
        role = role_from(body)
        other = state.user(name)
        if other is None:
            raise invalid("Diesen Nutzer gibt es nicht.", f"username: unbekannt ({name})")
        if other["id"] in project["members"]:
            raise conflict("Diese Person ist schon Mitglied des Projekts.", "already_member")
        if not content.has_content(other):
            raise conflict("Dieses Konto sieht keine Inhalte und kann kein Projektmitglied sein.", "no_content_access")
        project["members"][other["id"]] = role
        return Response.json(member_json(other["id"], role), 201)

    @router.patch("/api/v1/projects/{id}/members/{member}")
    async def set_role(request):
        user, project = project_of(request)
        require_lead(user, project)
        member = request.params["member"]
        if member not in project["members"]:
            raise not_found("Mitglied")
        role = role_from(body_object(request))
        if project["members"][member] == "lead" and role != "lead" and len(leads(project)) < 2:
            raise conflict("Die letzte Leitung lässt sich nicht ändern. Zuerst eine neue Leitung benennen.", "last_lead")
        project["members"][member] = role
        return Response.json(member_json(member, role))

    @router.delete("/api/v1/projects/{id}/members/{member}")
    async def remove_member(request):
        user, project = project_of(request)
        member = request.params["member"]
        if member != user["id"]:
            require_lead(user, project)
        if member not in project["members"]:
            raise not_found("Mitglied")
        if project["members"][member] == "lead" and len(leads(project)) < 2:
            raise conflict("Die letzte Leitung lässt sich nicht entfernen. Zuerst eine neue Leitung benennen.",
                           "last_lead")
        del project["members"][member]
        return no_content()

    @router.post("/api/v1/projects/{id}/manager")
    async def appoint_manager(request):
        user = viewer(emulator, request)
        if "users.manage" not in state.rights_of(user):
            raise forbidden("Nur die Geräteverwaltung darf eine Projektleitung benennen.")
        project = content.projects.get(request.params["id"])
        if project is None:
            raise not_found("Projekt")
        name = text_field(body_object(request), "username")
        other = state.user(name)
        if other is None:
            raise invalid("Diesen Nutzer gibt es nicht.", f"username: unbekannt ({name})")
        if not other.get("active", True):
            raise conflict("Ein deaktiviertes Konto kann keine Leitung sein.", "account_inactive")
        if not content.has_content(other):
            raise conflict("Dieses Konto sieht keine Inhalte und kann keine Leitung sein.", "no_content_access")
        project["members"][other["id"]] = "lead"
        content.log(user, "project.appoint_lead", "Leitung benannt", project["id"], "project", project["name"],
                    {"username": other["username"]})
        return Response.json({"project_id": project["id"], **member_json(other["id"], "lead")})
