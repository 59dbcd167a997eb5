#!/usr/bin/env python3
"""Summarises the gcov counts of a coverage build of the game's tests.

    tools/coverage_report.py --build build-coverage --source . --out DIR
    tools/coverage_report.py --print-filter

Reads every .gcda file of the build folder through `gcov --json-format`,
keeps the sources and headers of game/, and merges what every object saw:
a function is entered when some object ran it; a line's branches are
merged by their place on the line (an inline function or a template
compiled into many objects counts once). Branches to an exception's
handler ("throw" edges) are not counted: the game throws no exception of
its own, and each call's unwinding edge would otherwise count as a branch.

Prints one table (per folder of game/: functions entered, lines and
branches taken) and the rule functions that no run entered; writes the
same per file (files.txt) and per function (functions.txt) into --out.

--print-filter prints the GoogleTest filter of the golden scenarios that
tools/coverage.sh runs: the tests that compare a run's per-turn records
with golden values or with a second run of the same packets. Tables of
cases (a rule's answers for chosen inputs) are not in it: the question is
what the played games reach.
"""
import argparse
import gzip
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The golden scenario suites of deeps_tests_game.
GOLDEN_SCENARIOS = [
    "Arena.*", "ArenaPossession.*", "CreatureSample.*", "CreatureTurnScenario.*", "WalkScenario.*",
    "WorkScenario.*", "ObjectSample.*", "ThingScenario.*", "TrapScenario.*", "ShotSample.*",
    "SaveReloadScenario.*", "FreshWorldReload.*", "RuleReachScenario.*", "TriggerScenario.*",
    "WorldGoldenScenario.*", "GameLoopGoldenScenario.*", "LevelSampleTest.*", "SamplePlayback.*",
    "RoomCommandScenario.*", "RoomSample1Scenario.*", "RoomBuildSellScenario.*", "RoomSaveReload.*",
    "NavGolden.*", "NavRebuildGolden.*", "WorldWithSoundTest.*", "NeedsScenario.*", "CommandScript.*",
    "CommandReload.*", "RoomWorkScenario.*", "HandAndSpellsScenario.*", "Sample2Scenario.*",
    "Duel1Scenario.*", "Sample2InvasionScenario.*", "HaulScenario.*", "WorkerTagScenario.*",
    "RaidScenario.*", "CoverageScenario*",
]

# The folders whose functions are the game's rules (the simulation). The
# others draw, take input or carry packets: bridge, gui, pc, loop.
RULE_FOLDERS = ["creatures", "jobs", "players", "rooms", "things", "world", "nav"]


def run_gcov(gcda_files, cwd):
    """The parsed JSON documents gcov writes for the data files."""
    out = subprocess.run(["gcov", "--json-format", "--stdout", "--branch-probabilities"] + gcda_files, cwd=cwd,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    docs = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith(b"{"):
            docs.append(json.loads(line))
    return docs


def collect(build, source):
    gcdas = []
    for folder, _, names in os.walk(build):
        gcdas += [os.path.join(folder, n) for n in names if n.endswith(".gcda")]
    if not gcdas:
        sys.exit("coverage_report.py: no .gcda files under %s (did the tests run?)" % build)
    # One gcov run per object folder: gcov finds each .gcno beside its .gcda.
    by_folder = {}
    for g in gcdas:
        by_folder.setdefault(os.path.dirname(g), []).append(os.path.abspath(g))
    batches = []
    for folder, files in by_folder.items():
        for i in range(0, len(files), 50):
            batches.append((files[i:i + 50], folder))
    game_root = os.path.join(os.path.abspath(source), "game") + os.sep
    functions = {}  # (file, name) -> [entered, start_line]
    lines = {}      # (file, line) -> [count, [taken...]]
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for docs in pool.map(lambda b: run_gcov(*b), batches):
            for doc in docs:
                cwd = doc.get("current_working_directory", "")
                for f in doc.get("files", []):
                    path = os.path.normpath(os.path.join(cwd, f["file"]))
                    if not path.startswith(game_root):
                        continue
                    rel = os.path.relpath(path, os.path.abspath(source))
                    for fn in f.get("functions", []):
                        key = (rel, fn.get("demangled_name", fn["name"]))
                        entry = functions.setdefault(key, [False, fn["start_line"]])
                        entry[0] = entry[0] or fn["execution_count"] > 0
                    for ln in f.get("lines", []):
                        entry = lines.setdefault((rel, ln["line_number"]), [0, []])
                        entry[0] += ln["count"]
                        branches = [b for b in ln.get("branches", []) if not b.get("throw")]
                        taken = entry[1]
                        for i, b in enumerate(branches):
                            if i == len(taken):
                                taken.append(False)
                            taken[i] = taken[i] or b["count"] > 0
    return functions, lines


def is_test_instance(name):
    """A template of game/ instantiated for a test's own code (a list walk
    with a test's lambda): it counts in the table, but it is no rule."""
    return "_Test::" in name or "_Test_" in name or "Fixture" in name or "gametest::" in name


def is_replaced_default(rel, name):
    """The generic job-state handler (it gives up) as the state table's
    expansion instantiates it for every state id: every job row then gets
    its own handler in its place, so no game path can call these. They are
    counted apart from the rules never entered."""
    return rel.endswith(os.path.join("jobs", "JobStates.h")) and re.match(r"^int CState::spJobState<\d+>\(\)$", name)


def folder_of(rel):
    parts = rel.split(os.sep)
    return parts[1] if len(parts) > 2 else "."


def pct(a, b):
    return "%5.1f" % (100.0 * a / b) if b else "    -"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-coverage")
    parser.add_argument("--source", default=".")
    parser.add_argument("--out", default="")
    parser.add_argument("--print-filter", action="store_true")
    args = parser.parse_args()
    if args.print_filter:
        print(":".join(GOLDEN_SCENARIOS))
        return 0

    functions, lines = collect(args.build, args.source)
    per_file = {}
    for (rel, _), (entered, _) in functions.items():
        s = per_file.setdefault(rel, [0, 0, 0, 0, 0, 0])
        s[0] += entered
        s[1] += 1
    for (rel, _), (count, taken) in lines.items():
        s = per_file.setdefault(rel, [0, 0, 0, 0, 0, 0])
        s[2] += count > 0
        s[3] += 1
        s[4] += sum(taken)
        s[5] += len(taken)
    per_folder = {}
    for rel, s in per_file.items():
        t = per_folder.setdefault(folder_of(rel), [0] * 6)
        for i in range(6):
            t[i] += s[i]

    header = "%-10s %14s %6s %14s %6s %14s %6s" % ("game/", "functions", "%", "lines", "%", "branches", "%")
    rows = [header, "-" * len(header)]
    total = [0] * 6
    for folder in sorted(per_folder):
        s = per_folder[folder]
        total = [a + b for a, b in zip(total, s)]
        rows.append("%-10s %6d / %5d %6s %6d / %5d %6s %6d / %5d %6s" % (
            folder, s[0], s[1], pct(s[0], s[1]), s[2], s[3], pct(s[2], s[3]), s[4], s[5], pct(s[4], s[5])))
    rows.append("-" * len(header))
    rows.append("%-10s %6d / %5d %6s %6d / %5d %6s %6d / %5d %6s" % (
        "all", total[0], total[1], pct(total[0], total[1]), total[2], total[3], pct(total[2], total[3]),
        total[4], total[5], pct(total[4], total[5])))
    table = "\n".join(rows)

    never = sorted((rel, line, name) for (rel, name), (entered, line) in functions.items()
                   if not entered and folder_of(rel) in RULE_FOLDERS and not is_test_instance(name)
                   and not is_replaced_default(rel, name))
    replaced = sum(1 for (rel, name), (entered, _) in functions.items()
                   if not entered and is_replaced_default(rel, name))
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, "files.txt"), "w") as f:
            f.write("%-50s %14s %14s %14s\n" % ("file", "functions", "lines", "branches"))
            for rel in sorted(per_file):
                s = per_file[rel]
                f.write("%-50s %6d / %5d %6d / %5d %6d / %5d\n" % (rel, *s))
        with open(os.path.join(args.out, "functions.txt"), "w") as f:
            for (rel, name), (entered, line) in sorted(functions.items(), key=lambda kv: (kv[0][0], kv[1][1])):
                f.write("%s %s:%d %s\n" % ("+" if entered else "-", rel, line, name))
        with open(os.path.join(args.out, "branches.txt"), "w") as f:
            # Every line with a branch never taken: file:line taken/total.
            for (rel, line), (count, taken) in sorted(lines.items()):
                if taken and not all(taken):
                    f.write("%s:%d %d/%d%s\n" % (rel, line, sum(taken), len(taken), "" if count else " (line not run)"))
        with open(os.path.join(args.out, "summary.txt"), "w") as f:
            f.write(table + "\n")
    print(table)
    print()
    print("Default job-state handlers the state table replaces (never callable, not counted below): %d" % replaced)
    print("Rule functions never entered (%s): %d" % (", ".join(RULE_FOLDERS), len(never)))
    for rel, line, name in never:
        print("  %s:%d %s" % (rel, line, name))
    if args.out:
        print()
        print("Per file, per function and per branch: %s/{files,functions,branches}.txt" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
