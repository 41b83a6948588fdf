"""The demo content: projects, meetings in German and English, shares, failed jobs, audit, models.

Ids are fixed so that tests can name them; times are relative to the moment of the reset, so the
lists always show meetings of today, this week, this month and older.
"""

from . import dialogue

DAY = 86400.0

MODELS = {
    "models": [
        {"name": "llama3.1:8b-instruct-q4", "size": 4_700_000_000, "family": "llama"},
        {"name": "mistral-nemo:12b", "size": 7_100_000_000, "family": "mistral"},
        {"name": "qwen2.5:14b-instruct", "size": 9_000_000_000, "family": "qwen"},
        {"name": "gemma2:2b", "size": 1_600_000_000, "family": "gemma"},
    ],
    "default": "llama3.1:8b-instruct-q4",
    "endpoint_reachable": True,
}

# id, name, description, colour, members (user id -> role)
PROJECTS = [
    ("prj-stadtwerke", "Stadtwerke Relaunch", "Tarifportal, Störungsmeldungen und Umzug der Inhalte für die Stadtwerke.",
     "#2F80ED", {"u-anna": "lead", "u-james": "member", "u-marie": "guest"}),
    ("prj-kundenportal", "Kundenportal 2027", "Neues Kundenportal mit Zwei-Faktor-Anmeldung.",
     "#27AE60", {"u-anna": "lead", "u-marie": "member", "u-lukas": "member"}),
    ("prj-website", "Website launch", "Relaunch of the English website and the pricing pages.",
     "#9B51E0", {"u-james": "lead", "u-anna": "member"}),
    ("prj-sicherheit", "IT-Sicherheit", "Jahresreview, Patch-Management und Schulungen.",
     "#EB5757", {"u-lukas": "lead", "u-anna": "member"}),
    ("prj-personal", "Personal & Onboarding", "Einarbeitung, Zugänge und Patenschaften.",
     "#F2994A", {"u-anna": "lead", "u-marie": "member"}),
    ("prj-lager", "Lagerverwaltung", "Scanner, ERP-Schnittstelle und Inventur.",
     "#56CCF2", {"u-petra": "lead", "u-james": "member"}),
    ("prj-vertrieb", "Vertrieb Nord", "", "", {"u-james": "member", "u-marie": "member"}),
]

# Topic index per project (into dialogue.TOPICS[language]) and the project's language.
PROJECT_TOPICS = {"prj-stadtwerke": ("de", 2), "prj-kundenportal": ("de", 0), "prj-website": ("en", 1),
                  "prj-sicherheit": ("de", 4), "prj-personal": ("de", 3), "prj-lager": ("de", 7),
                  "prj-vertrieb": ("de", 5), None: ("de", 1)}

# Hand-picked meetings (documented in the README): id, owner, project, language, topic, days ago,
# shares, special.
NOTABLE = [
    ("mtg-001", "u-anna", "prj-stadtwerke", "de", 2, 0.1, ["u-james"], None),
    ("mtg-002", "u-anna", None, "de", 6, 0.3, [], None),
    ("mtg-003", "u-james", None, "en", 0, 0.9, ["u-anna"], None),
    ("mtg-004", "u-james", "prj-website", "en", 1, 2.2, [], None),
    ("mtg-005", "u-anna", "prj-stadtwerke", "de", 2, 0.02, [], "processing"),
    ("mtg-006", "u-lukas", "prj-sicherheit", "de", 4, 1.4, [], "transcription_failed"),
    ("mtg-007", "u-anna", "prj-personal", "de", 3, 3.5, ["u-marie"], "tasks_failed"),
    ("mtg-008", "u-james", "prj-kundenportal", "de", 0, 5.1, [], "summary_failed"),
    ("mtg-009", "u-lukas", None, "de", 4, 6.3, [], "no_summary"),
    ("mtg-010", "u-petra", "prj-lager", "de", 7, 12.0, [], None),
    ("mtg-011", "u-anna", "prj-stadtwerke", "de", 2, 9.0, [], "stale"),
    ("mtg-012", "u-marie", None, "de", 6, 1.1, ["u-anna", "u-james"], None),
    ("mtg-013", "u-anna", "prj-kundenportal", "de", 0, 16.0, [], "long"),
]

EN_TITLES = ["Quarterly business review", "Website launch sync", "Hiring committee", "Customer escalation review",
             "Product roadmap planning", "Security incident retrospective"]
OWNERS = ["u-anna", "u-james", "u-lukas", "u-marie"]
ROTATION = ["prj-stadtwerke", None, "prj-kundenportal", "prj-website", "prj-sicherheit", None, "prj-personal",
            "prj-lager", "prj-vertrieb", None]


TITLE_VARIANTS = {"de": ["{t}", "{t} – Folgetermin", "Jour fixe: {t}", "{t} (Nachbesprechung)", "Kurzabstimmung: {t}",
                         "{t}, Teil 2", "Workshop: {t}"],
                  "en": ["{t}", "{t} – follow-up", "Weekly: {t}", "{t} (debrief)", "Quick sync: {t}", "{t}, part 2",
                         "Workshop: {t}"]}


def _title(language: str, topic_index: int, n: int) -> str:
    topic = dialogue.topic_for(language, topic_index)
    variants = TITLE_VARIANTS[language]
    title = variants[n % len(variants)].format(t=topic["title"])
    return title if n < len(variants) else f"{title} ({n // len(variants) + 1})"


def seed(content) -> None:
    now = content.now()
    content.models = {"models": [dict(m) for m in MODELS["models"]], "default": MODELS["default"],
                      "endpoint_reachable": True}
    for index, (pid, name, description, color, members) in enumerate(PROJECTS):
        content.add_project(name, description=description, color=color or None, project_id=pid,
                            members=members, created_at=now - (120 - 11 * index) * DAY)

    used = {}

    def meeting(mid, owner, project, language, topic_index, days, shares, special=None):
        count = used.get((language, topic_index), 0)
        used[(language, topic_index)] = count + 1
        created = now - days * DAY
        finished = special not in ("processing", "transcription_failed")
        m = content.add_meeting(owner, _title(language, topic_index, count), meeting_id=mid, project_id=project,
                                created_at=created, language=language,
                                topic=dialogue.topic_for(language, topic_index), seed=hash_seed(mid),
                                segments=220 if special == "long" else 36 + (hash_seed(mid) % 5) * 12,
                                shares=shares, finished=finished,
                                summary=special not in ("summary_failed", "no_summary"),
                                system_audio=hash_seed(mid) % 3 == 0)
        if finished and special not in ("no_summary",):
            run = content.new_id("run")
            m["run_id"] = run
            at = m["updated_at"] - 60
            for kind in ("summary", "decisions", "tasks"):
                failing = {"tasks_failed": {"tasks": "llm_output_limit"},
                           "summary_failed": {k: "llm_unreachable" for k in ("summary", "decisions", "tasks")}}
                error = failing.get(special, {}).get(kind)
                if error:
                    content.failed_job(m, kind, error, run, at)
                else:
                    job = content.failed_job(m, kind, "x", run, at)
                    job.update({"state": "done", "error_code": None, "error_message": None, "attempts": 1})
            if special == "tasks_failed":
                m["summary"]["tasks"] = []
            if m["summary"]:
                m["summary"]["run_id"] = run
        if special == "stale":
            m["summary"]["stale"] = True
        if special == "transcription_failed":
            m.update({"status": "processing", "stage": "failed",
                      "processing_error": "Die Transkription ist fehlgeschlagen: Die Audiodatei ist beschädigt."})
        if special == "processing":
            content.begin_processing(m)
        return m

    for row in NOTABLE:
        meeting(*row)
    # Two dozen more across owners, projects and the last three months.
    for n in range(23):
        project = ROTATION[n % len(ROTATION)]
        owner = OWNERS[n % len(OWNERS)]
        if project is not None and owner not in content.projects[project]["members"]:
            owner = next(iter(content.projects[project]["members"]))
        language, topic_index = PROJECT_TOPICS[project]
        if project is None and n % 2 == 1:
            language, topic_index = "en", n % 6
        topic_index = (topic_index + n // len(ROTATION)) % len(dialogue.TOPICS[language]) if project is None else topic_index
        shares = [u for u in OWNERS if u != owner][: n % 3] if project is None else []
        meeting(f"mtg-{14 + n:03d}", owner, project, language, topic_index, 1.5 + n * 3.7 + (n % 4) * 0.3, shares)

    _seed_audit(content, now)


def hash_seed(text: str) -> int:
    value = 17
    for ch in text:
        value = (value * 31 + ord(ch)) % 1_000_003
    return value


def _seed_audit(content, now) -> None:
    admin = content.user_by_id("u-admin")
    lukas = content.user_by_id("u-lukas")
    entries = [
        (admin, "user.create", "Konto angelegt", "u-marie", "user", "marie.keller", None, 60),
        (admin, "group.add_member", "Rolle zugewiesen", "u-marie", "user", "marie.keller", {"group": "user"}, 60),
        (admin, "group.add_member", "Rolle zugewiesen", "u-sophie", "user", "sophie.mueller", {"group": "aufsicht"}, 45),
        (lukas, "right.grant", "Recht erteilt", "g-user", "group", "user", {"right": "projects.create"}, 40),
        (admin, "user.deactivate", "Konto deaktiviert", "u-petra", "user", "petra.wolf", None, 20),
        (admin, "user.password_reset", "Passwort zurückgesetzt", "u-james", "user", "james.walker", None, 8),
        (lukas, "project.appoint_lead", "Leitung benannt", "prj-sicherheit", "project", "IT-Sicherheit",
         {"username": "lukas.becker"}, 3),
    ]
    for actor, action, text, target, kind, label, detail, days in entries:
        content.log(actor, action, text, target, kind, label, detail, at=now - days * DAY)
