"""The appliance API, one module per family. A new family is a new module listed here."""

from . import admin, auth, health, projects, recording, rights, sessions, status, summaries, testing, upload

FAMILIES = [health, auth, testing, sessions, summaries, rights, admin, projects, recording, upload, status]


def register_all(router, emulator) -> None:
    for family in FAMILIES:
        family.register(router, emulator)
