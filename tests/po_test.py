#!/usr/bin/env python3
# The catalogues of the players' words, each held to the template made from
# the sources (po/langswap.pot): every message of the template in every
# catalogue, none fuzzy and none left over; every translation with exactly
# the "{name}" placeholders of its source, and as many plural forms as its
# header's Plural-Forms says; each header naming its language, its plural
# rule and UTF-8. The catalogues of COMPLETE translate every message.
# Usage: po_test.py <source dir>
import re
import sys

# The languages whose catalogue must translate every message; the others
# may leave some empty, which then show in English.
COMPLETE = ["fr", "it", "de", "es", "pt_BR", "es_419", "ko", "zh_TW"]


def unquote(text):
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), "\\" + m.group(1)), text[1:-1])


def entries(path):
    """Each entry of a .po file: its flags, msgid, msgid_plural and msgstrs."""
    found = []
    entry = None
    field = None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#~"):
            entry = None if not line.strip() else entry
            continue
        if line.startswith("#"):
            if entry is None or "msgid" in entry:
                entry = {"flags": "", "strings": {}}
                found.append(entry)
            if line.startswith("#,"):
                entry["flags"] += line[2:]
            continue
        match = re.match(r'^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d+\])?) (".*")$', line)
        if match:
            if entry is None or (match.group(1) in ("msgctxt", "msgid") and "msgid" in entry):
                entry = {"flags": "", "strings": {}}
                found.append(entry)
            field = match.group(1)
            entry[field] = ""
            value = match.group(2)
        elif line.startswith('"'):
            value = line
        else:
            raise SystemExit(f"{path}: cannot read the line {line!r}")
        entry[field] += unquote(value)
    for e in found:
        # Keyed as gettext keys it: a message of a context under the context,
        # EOT and the message.
        if "msgid" in e:
            e["key"] = e["msgctxt"] + "\x04" + e["msgid"] if "msgctxt" in e else e["msgid"]
    return [e for e in found if "msgid" in e]


def names(text):
    return sorted(re.findall(r"\{[a-z]+\}", text))


source = sys.argv[1]
failures = []
template = {e["key"]: e for e in entries(f"{source}/po/langswap.pot") if e["key"]}
linguas = [l.strip() for l in open(f"{source}/po/LINGUAS") if l.strip() and not l.startswith("#")]
for lingua in COMPLETE:
    if lingua not in linguas:
        failures.append(f"{lingua} is to be complete, and po/LINGUAS does not list it")
for lingua in linguas:
    path = f"{source}/po/{lingua}.po"
    catalogue = entries(path)
    header = next((e for e in catalogue if e["key"] == ""), None)
    if header is None:
        failures.append(f"{lingua}.po has no header")
        continue
    fields = dict(l.split(": ", 1) for l in header["msgstr"].split("\n") if ": " in l)
    if fields.get("Language") != lingua:
        failures.append(f"{lingua}.po: its header says Language {fields.get('Language')!r}")
    if fields.get("Content-Type") != "text/plain; charset=UTF-8":
        failures.append(f"{lingua}.po: its header says Content-Type {fields.get('Content-Type')!r}")
    plural = re.match(r"nplurals=(\d+); plural=[^;]+;$", fields.get("Plural-Forms", ""))
    if not plural:
        failures.append(f"{lingua}.po: no plural rule in its header: {fields.get('Plural-Forms')!r}")
        continue
    forms = int(plural.group(1))
    translated = {e["key"]: e for e in catalogue if e["key"]}
    for msgid in sorted(set(translated) - set(template)):
        failures.append(f"{lingua}.po holds {msgid!r}, which the sources no longer have")
    for msgid, source_entry in template.items():
        entry = translated.get(msgid)
        if entry is None:
            failures.append(f"{lingua}.po lacks {msgid!r}")
            continue
        if "fuzzy" in entry["flags"]:
            failures.append(f"{lingua}.po: {msgid!r} is fuzzy")
        if ("msgid_plural" in source_entry) != ("msgid_plural" in entry) or \
                entry.get("msgid_plural") != source_entry.get("msgid_plural"):
            failures.append(f"{lingua}.po: {msgid!r} has another plural than the template's")
            continue
        if "msgid_plural" in entry:
            strings = [entry.get(f"msgstr[{k}]") for k in range(forms)]
            if any(s is None for s in strings) or f"msgstr[{forms}]" in entry:
                failures.append(f"{lingua}.po: {msgid!r} has not {forms} plural forms")
                continue
            wanted = names(msgid)
            if names(entry["msgid_plural"]) != wanted:
                failures.append(f"the sources' {msgid!r} and its plural name other placeholders")
        else:
            strings = [entry.get("msgstr", "")]
            wanted = names(msgid)
        for string in strings:
            if string == "":
                if lingua in COMPLETE:
                    failures.append(f"{lingua}.po leaves {msgid!r} untranslated")
            elif set(names(string)) != set(wanted):
                failures.append(f"{lingua}.po: {string!r} has the placeholders {names(string)}, "
                                f"not {wanted} of {msgid!r}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
