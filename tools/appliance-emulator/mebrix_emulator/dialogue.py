"""Plausible meeting dialogue in German and English, made from phrases and a seed.

Everything here is deterministic: the same seed, topic and speakers give the same transcript,
decisions and tasks, so transcripts can be rebuilt on demand instead of being stored.
"""

import random
from typing import Any, Dict, List

TOPICS = {
    "de": [
        {"title": "Sprint-Planung Kundenportal", "items": ["Login mit Zwei-Faktor", "Rechnungsübersicht", "Performance der Suche", "Barrierefreiheit"],
         "deps": ["dem Rechenzentrum", "der Rechtsabteilung", "dem Dienstleister", "der IT-Sicherheit"]},
        {"title": "Budgetrunde drittes Quartal", "items": ["Reisekosten", "Softwarelizenzen", "Weiterbildung", "Hardware-Erneuerung"],
         "deps": ["der Geschäftsführung", "dem Controlling", "dem Einkauf", "dem Betriebsrat"]},
        {"title": "Abstimmung Stadtwerke Relaunch", "items": ["Tarifportal", "Störungsmeldungen", "Umzug der Inhalte", "Freigabe der Texte"],
         "deps": ["den Stadtwerken", "der Agentur", "dem Hosting", "der Pressestelle"]},
        {"title": "Onboarding neue Kolleginnen", "items": ["Arbeitsplätze", "Zugänge", "Einarbeitungsplan", "Patenschaften"],
         "deps": ["der Personalabteilung", "der IT", "dem Facility Management", "den Teamleitungen"]},
        {"title": "IT-Sicherheit Jahresreview", "items": ["Passwortrichtlinie", "Backups", "Phishing-Schulung", "Patch-Management"],
         "deps": ["dem Datenschutz", "dem externen Prüfer", "der Versicherung", "den Standorten"]},
        {"title": "Vertriebsrunde Nord", "items": ["Pipeline", "Messe in Hamburg", "Preisliste", "Bestandskunden"],
         "deps": ["dem Marketing", "der Buchhaltung", "dem Außendienst", "dem Partnernetz"]},
        {"title": "Redaktionssitzung Intranet", "items": ["Newsletter", "Mitarbeiterumfrage", "Suchfunktion", "Startseite"],
         "deps": ["der Kommunikation", "der Personalabteilung", "der IT", "dem Vorstand"]},
        {"title": "Projektstatus Lagerverwaltung", "items": ["Scanner", "Schnittstelle zum ERP", "Inventur", "Schulung im Lager"],
         "deps": ["dem Lieferanten", "der Logistik", "dem ERP-Team", "der Qualitätssicherung"]},
    ],
    "en": [
        {"title": "Quarterly business review", "items": ["the revenue forecast", "the churn numbers", "the hiring plan", "the office move"],
         "deps": ["finance", "the board", "HR", "facilities"]},
        {"title": "Website launch sync", "items": ["the landing page", "the pricing table", "the analytics setup", "the translation"],
         "deps": ["the agency", "legal", "the content team", "IT"]},
        {"title": "Hiring committee", "items": ["the backend role", "the design role", "the interview rounds", "the onboarding budget"],
         "deps": ["the recruiters", "HR", "the team leads", "finance"]},
        {"title": "Customer escalation review", "items": ["the outage last Tuesday", "the support backlog", "the service credits", "the status page"],
         "deps": ["the hosting provider", "support", "the account managers", "engineering"]},
        {"title": "Product roadmap planning", "items": ["the mobile app", "the reporting module", "the API limits", "the pricing tiers"],
         "deps": ["sales", "engineering", "the design team", "customer success"]},
        {"title": "Security incident retrospective", "items": ["the detection time", "the communication plan", "the access review", "the runbooks"],
         "deps": ["the security team", "legal", "the vendor", "IT operations"]},
    ],
}

_DE = {
    "open": ["Guten Morgen zusammen, schön, dass alle da sind.",
             "Dann fangen wir an. Heute steht „{title}“ auf dem Plan.",
             "Wir haben heute {n} Punkte auf der Agenda: {agenda}.",
             "Kurzer Hinweis vorab: Das Gerät nimmt auf, die Zusammenfassung kommt danach automatisch."],
    "intro": ["Kommen wir zum Thema {item}.", "Nächster Punkt: {item}.", "Zum Thema {item}: {person}, magst du kurz den Stand erzählen?",
              "Dann der Punkt {item}. Wer fängt an?"],
    "status": ["Beim Thema {item} sind wir ungefähr bei {pct} Prozent, der Rest hängt an {dep}.",
               "Seit letzter Woche hat sich beim Thema {item} einiges bewegt, wir haben die Rückmeldung von {dep} eingearbeitet.",
               "Ehrlich gesagt hängen wir beim Thema {item} etwas hinterher, weil von {dep} noch keine Antwort kam.",
               "Die erste Fassung zum Thema {item} steht, jetzt fehlen noch Tests und die Abnahme."],
    "talk": ["Ich sehe das ähnlich, aber wir sollten den Aufwand mit {dep} nicht unterschätzen.",
             "Was heißt das konkret für den Zeitplan?",
             "Können wir das bis zum {date} schaffen, oder ist das zu sportlich?",
             "Das würde uns schätzungsweise {money} Euro kosten, das ist im Budget noch drin.",
             "Beim letzten Mal hat genau das zwei Wochen gekostet, deshalb bin ich vorsichtig.",
             "Da habe ich eine Frage: Wer ist bei {dep} eigentlich unser Ansprechpartner?",
             "Gute Idee, das machen wir so. Ich würde nur vorher noch einmal mit {dep} sprechen.",
             "Wir könnten das auch in zwei Schritten machen, erst das Wichtigste und dann den Rest.",
             "Ich habe mir die Zahlen angeschaut, das sieht besser aus als gedacht.",
             "Lass uns da nicht zu sehr ins Detail gehen, das klären wir lieber im kleinen Kreis.",
             "Genau, und die Rückmeldungen aus dem Team waren durchweg positiv.",
             "Ich würde vorschlagen, dass wir das Risiko offen ansprechen, bevor es zu spät ist."],
    "decide": ["Gut, dann halten wir fest: {decision}.", "Beschluss für das Protokoll: {decision}.",
               "Sind alle einverstanden? Dann ist entschieden: {decision}."],
    "task": ["{assignee}, übernimmst du das? Also: {task}, bis zum {date}. Ja, mache ich.",
             "{assignee}, kannst du bitte {task}? Bis zum {date} wäre gut. Ja, das schaffe ich.",
             "Ich notiere: {assignee} wird {task}, spätestens bis zum {date}."],
    "close": ["Danke euch, das war eine gute Runde.", "Der nächste Termin ist am {date}, gleiche Uhrzeit.",
              "Dann machen wir hier Schluss. Schönen Tag noch!"],
    "decisions": ["Der Punkt {item} wird bis zum {date} abgeschlossen", "Beim Thema {item} nehmen wir Variante {variant}",
                  "Das Budget zum Thema {item} wird auf {money} Euro festgelegt", "Das Thema {item} wird mit {dep} gemeinsam umgesetzt"],
    "tasks": ["ein Angebot zum Thema {item} einholen", "einen Entwurf zum Thema {item} an alle schicken",
              "einen Termin mit {dep} zum Thema {item} abstimmen", "die offenen Fragen zum Thema {item} sammeln"],
    "summary_open": "In der Besprechung „{title}“ ging es um {agenda}.",
    "summary_item": ["Zum Thema {item} berichtete {person} über den Stand; offen ist vor allem die Abstimmung mit {dep}.",
                     "Beim Thema {item} wurde der Zeitplan besprochen und der Aufwand mit {dep} eingeschätzt."],
    "summary_close": "Die Runde endete mit {d} Beschlüssen und {t} Aufgaben.",
    "and": "und",
}

_EN = {
    "open": ["Good morning everyone, thanks for joining.", "Let's get started. On the plan today: {title}.",
             "We have {n} points on the agenda: {agenda}.",
             "Quick note: the device is recording, the summary will come afterwards."],
    "intro": ["Let's move on to {item}.", "Next point: {item}.", "On {item}: {person}, could you give us a quick update?",
              "Then {item}. Who wants to start?"],
    "status": ["On {item} we are at roughly {pct} percent, the rest depends on {dep}.",
               "Since last week a lot has happened on {item}, we worked in the feedback from {dep}.",
               "To be honest we are a bit behind on {item}, because {dep} has not answered yet.",
               "The first version of {item} is ready, what is missing are tests and the sign-off."],
    "talk": ["I agree, but we should not underestimate the effort with {dep}.",
             "What does that mean for the timeline?",
             "Can we make it by {date}, or is that too ambitious?",
             "That would cost us about {money} euros, which is still within budget.",
             "Last time exactly this took two weeks, so I am careful here.",
             "Quick question: who is our contact at {dep}?",
             "Good idea, let's do that. I would just talk to {dep} first.",
             "We could also do it in two steps, the important part first and the rest later.",
             "I looked at the numbers, it looks better than expected.",
             "Let's not go too deep here, we can sort that out in a smaller group.",
             "Exactly, and the feedback from the team was positive throughout.",
             "I suggest we raise the risk openly before it is too late."],
    "decide": ["Good, so we agree: {decision}.", "Decision for the record: {decision}.",
               "Is everyone fine with that? Then it is decided: {decision}."],
    "task": ["{assignee}, can you take that? So: {task}, by {date}. Yes, will do.",
             "{assignee}, could you {task}? By {date} would be great. Sure, I can do that.",
             "Noted: {assignee} will {task}, by {date} at the latest."],
    "close": ["Thanks everyone, that was a good session.", "Our next meeting is on {date}, same time.",
              "Let's wrap up here. Have a good day!"],
    "decisions": ["{Item} will be finished by {date}", "For {item} we go with option {variant}",
                  "The budget for {item} is set to {money} euros", "{Item} will be done together with {dep}"],
    "tasks": ["get a quote for {item}", "send a draft of {item} to everyone", "schedule a call with {dep} about {item}",
              "collect the open questions on {item}"],
    "summary_open": "The meeting \u201c{title}\u201d covered {agenda}.",
    "summary_item": ["On {item}, {person} reported the current state; the main open point is the alignment with {dep}.",
                     "For {item}, the timeline was discussed and the effort with {dep} estimated."],
    "summary_close": "The meeting ended with {d} decisions and {t} tasks.",
    "and": "and",
}

PHRASES = {"de": _DE, "en": _EN}
MONTHS = {"de": ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
                 "Oktober", "November", "Dezember"],
          "en": ["January", "February", "March", "April", "May", "June", "July", "August", "September",
                 "October", "November", "December"]}


def _capital(text: str) -> str:
    return text[:1].upper() + text[1:]


def _join(items: List[str], word: str) -> str:
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + f" {word} " + items[-1]


def _date(rng: random.Random, language: str) -> str:
    day, month = rng.randint(1, 28), rng.randint(0, 11)
    return f"{day}. {MONTHS['de'][month]}" if language == "de" else f"{MONTHS['en'][month]} {day}"


def topic_for(language: str, index: int) -> Dict[str, Any]:
    topics = TOPICS[language]
    return topics[index % len(topics)]


def build(seed: int, language: str, topic: Dict[str, Any], speakers: List[str], segments: int = 60) -> Dict[str, Any]:
    """A transcript (list of fragments) with its decisions, tasks and summary text."""
    rng = random.Random(seed)
    words = PHRASES[language]
    speakers = speakers or ["A", "B"]
    items = rng.sample(topic["items"], k=min(len(topic["items"]), rng.randint(2, 4)))
    lines: List[Dict[str, Any]] = []
    decisions: List[Dict[str, Any]] = []
    tasks: List[Dict[str, Any]] = []
    chair = speakers[0]

    def fill(template: str, **extra) -> str:
        item = extra.get("item", items[0])
        values = {"title": topic["title"], "n": len(items), "agenda": _join(items, words["and"]),
                  "item": item, "Item": _capital(item), "dep": rng.choice(topic["deps"]),
                  "person": rng.choice(speakers), "pct": rng.choice([30, 40, 60, 70, 80, 90]),
                  "date": _date(rng, language), "money": f"{rng.randint(2, 90) * 500:,}".replace(",", "." if language == "de" else ","),
                  "variant": rng.choice("ABC")}
        values.update(extra)
        return template.format(**values)

    def say(speaker: str, text: str) -> None:
        lines.append({"speaker": speaker, "text": text})

    for template in words["open"][: rng.randint(3, 4)]:
        say(chair, fill(template))
    per_item = max(6, (segments - 8) // len(items))
    for item in items:
        say(chair, fill(rng.choice(words["intro"]), item=item))
        say(rng.choice(speakers), fill(rng.choice(words["status"]), item=item))
        last = None
        for _ in range(per_item - 4):
            template = rng.choice([t for t in words["talk"] if t != last])
            last = template
            say(rng.choice(speakers), fill(template, item=item))
        decision = fill(rng.choice(words["decisions"]), item=item)
        say(chair, fill(rng.choice(words["decide"]), decision=decision))
        decisions.append({"text": decision, "citations": [len(lines) - 1]})
        assignee = rng.choice(speakers)
        due = _date(rng, language)
        task = fill(rng.choice(words["tasks"]), item=item)
        say(chair, fill(rng.choice(words["task"]), assignee=assignee, task=task, date=due))
        tasks.append({"text": _capital(task), "assignee": assignee, "due": due, "citations": [len(lines) - 1]})
    for template in words["close"]:
        say(chair, fill(template))

    offset = rng.uniform(0.5, 2.0)
    fragments = []
    for index, line in enumerate(lines):
        duration = 0.8 + 0.38 * len(line["text"].split()) + rng.uniform(0.0, 1.2)
        fragments.append({"text": line["text"], "offset_sec": round(offset, 2), "duration_sec": round(duration, 2),
                          "chunk_index": index, "language": language, "speaker": line["speaker"]})
        offset += duration + rng.uniform(0.3, 1.6)
    summary = " ".join([fill(words["summary_open"])]
                       + [fill(rng.choice(words["summary_item"]), item=item) for item in items]
                       + [fill(words["summary_close"], d=len(decisions), t=len(tasks))])
    return {"fragments": fragments, "decisions": decisions, "tasks": tasks, "summary": summary,
            "duration": round(offset + 1.0, 2), "language": language}
