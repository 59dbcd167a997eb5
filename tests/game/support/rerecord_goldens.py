#!/usr/bin/env python3
"""Re-records the golden values written into the game's test sources.

Most golden scenarios hold their values in the test source itself:
EXPECT_EQ(<record or fingerprint>, <literal>) and a vector of block
fingerprints (`const std::vector<uint64_t> expected = { ... };`, checked
with `EXPECT_EQ(blocks, ...) << ScenarioDriver::BlocksLiteral(blocks)`).
Given the output of a plain (g++) run of the test program, this script puts
each failed assertion's actual value in place of its literal, and each
failed block vector's printed literal in place of the nearest block vector
above it. The scenarios whose values live in a *Golden.inc file are written
by the tests themselves (DEEPS_WRITE_GOLDEN=<path of the .inc>).

Use it only when a rule moved the values on purpose, and name the rule in
the commit:

  build/tests/deeps_tests_game --gtest_filter='<the failed tests>' > /tmp/golden.log 2>&1
  tests/game/support/rerecord_goldens.py /tmp/golden.log
  git diff            # read every change: only golden literals may move

A failure that is not a plain literal (a count, a bound, a behaviour) is
listed and left alone: it is no golden value.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))

FAILURE = re.compile(r"^(?P<path>/\S+?/(?P<rel>tests/\S+?)):(?P<line>\d+): Failure$")
LITERAL = re.compile(r"^\s*(?P<value>\d+)(?P<suffix>u|ull|ULL|U)?\s*$")
WHICH = re.compile(r"^\s+Which is: (?P<value>\d+)\s*$")


def main(log_path):
    lines = open(log_path, encoding="utf-8", errors="replace").read().split("\n")
    edits = {}      # (rel, line) -> (old literal, new literal)
    blocks = {}     # (rel, line) -> [numbers]
    skipped = []
    i = 0
    while i < len(lines):
        m = FAILURE.match(lines[i])
        if not m:
            i += 1
            continue
        rel, line = m.group("rel"), int(m.group("line"))
        body = lines[i + 1:i + 40]
        i += 1
        if not body or not body[0].startswith("Expected equality of these values:"):
            skipped.append(f"{rel}:{line}: not an equality")
            continue
        # A block vector: the literal printed after the values.
        if len(body) > 1 and body[1].strip() == "blocks":
            try:
                start = next(k for k, text in enumerate(body) if text.strip() == "{")
                end = next(k for k in range(start, len(body)) if body[k].strip() == "}")
            except StopIteration:
                skipped.append(f"{rel}:{line}: block literal not found")
                continue
            numbers = re.findall(r"(\d+)ull", " ".join(body[start:end]))
            blocks[(rel, line)] = numbers
            continue
        # expr / Which is: actual / literal
        if len(body) >= 4:
            which = WHICH.match(body[2])
            literal = LITERAL.match(body[3])
            if which and literal:
                suffix = literal.group("suffix") or ""
                edits[(rel, line)] = (literal.group("value") + suffix, which.group("value") + suffix)
                continue
        skipped.append(f"{rel}:{line}: {body[1].strip() if len(body) > 1 else ''}")

    by_file = {}
    for (rel, line), change in edits.items():
        by_file.setdefault(rel, []).append(("literal", line, change))
    for (rel, line), numbers in blocks.items():
        by_file.setdefault(rel, []).append(("blocks", line, numbers))
    for rel, changes in sorted(by_file.items()):
        path = os.path.join(ROOT, rel)
        text = open(path, encoding="utf-8").read().split("\n")
        # From the bottom up: a block vector's new length moves the lines below.
        for kind, line, change in sorted(changes, key=lambda c: -c[1]):
            index = line - 1
            if kind == "literal":
                old, new = change
                if old not in text[index]:
                    skipped.append(f"{rel}:{line}: literal {old} not on the line")
                    continue
                text[index] = text[index].replace(old, new, 1)
                print(f"{rel}:{line}: {old} -> {new}")
            else:
                top = index
                while top >= 0 and not re.search(r"std::vector<uint64_t> \w+ = \{\s*$", text[top]):
                    top -= 1
                if top < 0:
                    skipped.append(f"{rel}:{line}: no block vector above")
                    continue
                bottom = top + 1
                while bottom < len(text) and text[bottom].strip() != "};":
                    bottom += 1
                indent = re.match(r"^(\s*)", text[top]).group(1)
                rows = [indent + " ".join(n + "ull," for n in change[k:k + 3]) for k in range(0, len(change), 3)]
                text[top + 1:bottom] = rows
                print(f"{rel}:{line}: {len(change)} block fingerprints")
        open(path, "w", encoding="utf-8").write("\n".join(text))
    for note in skipped:
        print("left alone: " + note)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1])
