#!/usr/bin/python3
"""Writes the emoji asset (assets/emoji/emoji.json) from Debian's Unicode and CLDR files.

emoji-test.txt gives the groups, their order and the fully-qualified forms; every form without a
skin-tone modifier is an entry, and an entry gets "t" only when exactly five single-tone forms of it
exist (one per tone, in the order light to dark). Names and keywords come from CLDR's annotations
and derived annotations per language; English falls back to emoji-test's own name.

usage: make_emoji_asset.py EMOJI_TEST CLDR_COMMON OUT_JSON
"""
import json
import sys
import xml.etree.ElementTree as ET

TONES = [0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF]
LANGUAGES = ["en", "tr"]
SKIPPED_GROUPS = {"Component"}


def key(text):
    return text.replace("\uFE0F", "")


def group_id(name):
    return name.lower().replace(" & ", "_").replace(" ", "_")


def read_emoji_test(path):
    version = None
    groups = []
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if line.startswith("# Version:"):
                version = line.split(":", 1)[1].strip()
            if line.startswith("# group:"):
                groups.append((line.split(":", 1)[1].strip(), []))
                continue
            if not line or line.startswith("#"):
                continue
            points, rest = line.split(";", 1)
            status, comment = rest.split("#", 1)
            if status.strip() != "fully-qualified":
                continue
            text = "".join(chr(int(p, 16)) for p in points.split())
            # The comment is "<emoji> E<version> <name>".
            name = comment.strip().split(" ", 2)[2]
            groups[-1][1].append((text, name))
    if version is None or not groups:
        raise SystemExit(f"{path}: not an emoji-test file")
    return version, groups


def read_annotations(common, language):
    words = {}
    for folder in ("annotations", "annotationsDerived"):
        root = ET.parse(f"{common}/{folder}/{language}.xml").getroot()
        for node in root.iter("annotation"):
            text = (node.text or "").strip()
            if not text or text == "↑↑↑":
                continue
            entry = words.setdefault(key(node.get("cp")), {"name": None, "keywords": []})
            if node.get("type") == "tts":
                entry["name"] = text
            else:
                entry["keywords"] = [w.strip() for w in text.split("|") if w.strip()]
    return words


def word_list(annotation):
    if annotation is None or annotation["name"] is None:
        return None
    name = annotation["name"]
    return [name] + [w for w in annotation["keywords"] if w != name]


def main():
    emoji_test, common, out = sys.argv[1:4]
    version, groups = read_emoji_test(emoji_test)
    annotations = {language: read_annotations(common, language) for language in LANGUAGES}

    result = []
    for name, forms in groups:
        if name in SKIPPED_GROUPS:
            continue
        entries = []
        by_key = {}
        toned = []
        for text, english in forms:
            if any(ord(c) in TONES for c in text):
                toned.append(text)
                continue
            entry = {"e": text}
            for language in LANGUAGES:
                words = word_list(annotations[language].get(key(text)))
                if words is None and language == "en":
                    words = [english]
                if words:
                    entry[language] = words
            by_key[key(text)] = entry
            entries.append(entry)
        # Single-tone forms: one tone throughout, and the base once the tone is taken out.
        variants = {}
        for text in toned:
            tones = {ord(c) for c in text if ord(c) in TONES}
            if len(tones) != 1:
                continue
            base = key("".join(c for c in text if ord(c) not in TONES))
            variants.setdefault(base, {}).setdefault(tones.pop(), []).append(text)
        for base, per_tone in variants.items():
            entry = by_key.get(base)
            if entry is None or sorted(per_tone) != TONES or any(len(v) != 1 for v in per_tone.values()):
                continue
            entry["t"] = [per_tone[tone][0] for tone in TONES]
        # "e" first, then "t", then the languages: easier to read, same data.
        ordered = []
        for entry in entries:
            keys = ["e"] + (["t"] if "t" in entry else []) + [k for k in LANGUAGES if k in entry]
            ordered.append({k: entry[k] for k in keys})
        result.append({"id": group_id(name), "emoji": ordered})

    with open(out, "w", encoding="utf-8") as target:
        json.dump({"unicode": version, "groups": result}, target, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main()
