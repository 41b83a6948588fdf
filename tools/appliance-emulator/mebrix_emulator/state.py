"""The appliance's accounts, tokens, failed sign-ins and clock, seeded from seed/*.json."""

import copy
import datetime
import hmac
import json
import os
import secrets
import time
from typing import Any, Dict, List, Optional

SEED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seed")

LOCK_ATTEMPTS = 5
LOCK_SECONDS = 15 * 60
DEVICE_TOKEN_SECONDS = 30 * 24 * 3600
OTHER_TOKEN_SECONDS = 12 * 3600

# Account types derived from core rights, in this order.
CORE_RIGHTS = [("users.manage", "administrator"), ("recordings.create", "mitarbeiter"),
               ("oversight.read", "aufsicht")]

# Personal settings the device keeps per account; no restricted choices, no forced defaults.
PREFERENCE_CATALOG = {"keys": ["app_language", "transcript_language", "theme", "summary_model"],
                      "choices": {}, "defaults": {}}


def load_seed(name: str) -> Dict[str, Any]:
    with open(os.path.join(SEED_DIR, name), encoding="utf-8") as f:
        return json.load(f)


def iso_utc(seconds: float) -> str:
    moment = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    return moment.isoformat(timespec="seconds").replace("+00:00", "Z")


class State:
    def __init__(self, device_name: str):
        self.device_name = device_name
        self.seed = load_seed("users.json")
        self.reset()

    def reset(self) -> None:
        self.clock_offset = 0.0
        self.device = dict(self.seed["device"])
        self.groups: List[Dict[str, Any]] = copy.deepcopy(self.seed["groups"])
        self.users: List[Dict[str, Any]] = copy.deepcopy(self.seed["users"])
        self.tokens: Dict[str, Dict[str, Any]] = {}
        self.failures: Dict[str, List[float]] = {}  # user name (lower case) -> failure times
        self.locked_until: Dict[str, float] = {}

    # --- clock -------------------------------------------------------------------------------
    def now(self) -> float:
        return time.time() + self.clock_offset

    # --- accounts ----------------------------------------------------------------------------
    def user(self, username: str) -> Optional[Dict[str, Any]]:
        if not isinstance(username, str):
            return None
        for user in self.users:
            if user["username"].lower() == username.strip().lower():
                return user
        return None

    def rights_of(self, user: Dict[str, Any]) -> List[str]:
        rights: List[str] = []
        for group in self.groups:
            if group["name"] in user.get("groups", []):
                for right in group.get("rights", []):
                    if right not in rights:
                        rights.append(right)
        return rights

    def identity(self, user: Dict[str, Any]) -> Dict[str, Any]:
        rights = self.rights_of(user)
        return {
            "id": user["id"],
            "username": user["username"],
            "display_name": user.get("display_name"),
            "avatar": user.get("avatar"),
            "avatar_choices": list(self.device.get("avatar_choices", [])),
            "groups": list(user.get("groups", [])),
            "rights": rights,
            "account_types": [kind for right, kind in CORE_RIGHTS if right in rights],
            "password_min_length": self.device.get("password_min_length", 10),
            "preferences": dict(user.get("preferences", {})),
            "preference_catalog": PREFERENCE_CATALOG,
        }

    @staticmethod
    def password_matches(user: Optional[Dict[str, Any]], password: str) -> bool:
        if user is None or not isinstance(password, str):
            # Compare anyway so that unknown names take as long as known ones.
            hmac.compare_digest(b"-", (password if isinstance(password, str) else "").encode("utf-8"))
            return False
        return hmac.compare_digest(user["password"].encode("utf-8"), password.encode("utf-8"))

    def password_problems(self, user: Dict[str, Any], new_password: str) -> List[str]:
        minimum = int(self.device.get("password_min_length", 10))
        problems = []
        if len(new_password) < minimum:
            problems.append(f"Das Passwort muss mindestens {minimum} Zeichen lang sein.")
        if not any(c.isalpha() for c in new_password) or not any(c.isdigit() for c in new_password):
            problems.append("Das Passwort muss Buchstaben und Ziffern enthalten.")
        if new_password.strip().lower() == user["username"].lower():
            problems.append("Das Passwort darf nicht der Nutzername sein.")
        if hmac.compare_digest(new_password.encode("utf-8"), user["password"].encode("utf-8")):
            problems.append("Das neue Passwort muss sich vom bisherigen unterscheiden.")
        return problems

    # --- lock-out ----------------------------------------------------------------------------
    def is_locked(self, username: str) -> bool:
        key = (username or "").strip().lower()
        return self.locked_until.get(key, 0.0) > self.now()

    def extend_lock(self, username: str) -> None:
        self.locked_until[(username or "").strip().lower()] = self.now() + LOCK_SECONDS

    def count_failure(self, username: str) -> None:
        key = (username or "").strip().lower()
        now = self.now()
        recent = [t for t in self.failures.get(key, []) if now - t < LOCK_SECONDS] + [now]
        self.failures[key] = recent
        if len(recent) >= LOCK_ATTEMPTS:
            self.locked_until[key] = now + LOCK_SECONDS

    def clear_failures(self, username: str) -> None:
        key = (username or "").strip().lower()
        self.failures.pop(key, None)
        self.locked_until.pop(key, None)

    def clear_lockouts(self) -> None:
        self.failures.clear()
        self.locked_until.clear()

    # --- tokens ------------------------------------------------------------------------------
    def issue_token(self, user: Dict[str, Any], client: Optional[str], lifetime: Optional[float] = None):
        if lifetime is None:
            lifetime = DEVICE_TOKEN_SECONDS if client == "device" else OTHER_TOKEN_SECONDS
        token = secrets.token_urlsafe(32)
        expires = self.now() + lifetime
        self.tokens[token] = {"username": user["username"], "expires": expires, "client": client}
        return token, expires

    def token_user(self, token: Optional[str]) -> Optional[Dict[str, Any]]:
        """The account of a valid token (active or not); None for unknown or expired tokens."""
        if not token:
            return None
        entry = self.tokens.get(token)
        if entry is None:
            return None
        if entry["expires"] <= self.now():
            del self.tokens[token]
            return None
        return self.user(entry["username"])

    def revoke_tokens(self, username: Optional[str] = None, keep: Optional[str] = None) -> int:
        ended = 0
        for token, entry in list(self.tokens.items()):
            if token == keep:
                continue
            if username is None or entry["username"].lower() == username.lower():
                del self.tokens[token]
                ended += 1
        return ended
