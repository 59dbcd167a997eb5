#!/usr/bin/env python3
"""Mutation check of the golden scenarios (not run by CI).

Applies a list of single-line rule changes to the game, one at a time, in a
scratch copy of the source tree, rebuilds the game's test program there and
runs the golden scenario tests. A mutant that changes a rule must make at
least one of them fail; a presentation-only mutant must make none fail.
Prints a table of the results (Markdown).

    tools/mutation_check.py [--scratch DIR] [--jobs N] [--cores LIST] [--only ID,ID] [--skip-baseline]

A rule mutant's run ends at its first failing test (it is caught then); a
presentation mutant and a surviving rule mutant run every golden scenario.
--skip-baseline builds the unchanged tree without running it, for a run
right after one that found it passing.

The scratch folder (default: "build-mutants" in the tree, which git ignores)
holds the copy and its own build folder; it is reused by a later run (the
copy is refreshed, the build goes on from where it stopped). Builds use the
same compiler line as the tree's optimised build, and the tree's own ccache
launcher (paths taken relative to the source folder, so the copy hits the
entries a build of the tree made), and run on the cores of --cores (a taskset
list such as "2-7" or "6,7"; default the DEEPS_MUTATION_CORES environment
variable, else 2-7). The golden scenarios run in shards, one to each pair of
those cores when there are four or more, else one to each core.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The golden scenarios: every test that compares per-turn records with
# golden values or with its plain run; and the tables of cases written for a
# rule that no scenario reaches at the values where a change shows (the
# last line).
GOLDEN_FILTER = ":".join([
    "Arena.*", "ArenaPossession.*", "CreatureSample.*", "CreatureTurnScenario.*", "WalkScenario.*",
    "WorkScenario.*", "ObjectSample.*", "ThingScenario.*", "TrapScenario.*", "ShotSample.*",
    "SaveReloadScenario.*", "FreshWorldReload.*", "RuleReachScenario.*", "TriggerScenario.*",
    "WorldGoldenScenario.*", "GameLoopGoldenScenario.*", "LevelSampleTest.*", "SamplePlayback.*",
    "RoomCommandScenario.*", "RoomSample1Scenario.*", "RoomBuildSellScenario.*", "RoomSaveReload.*",
    "NavGolden.*", "NavRebuildGolden.*", "WorldWithSoundTest.*", "NeedsScenario.*", "CommandScript.*",
    "CommandReload.*", "RoomWorkScenario.*", "HandAndSpellsScenario.*", "Sample2Scenario.*", "Duel1Scenario.*",
    "CoverageScenario.*",
    "WorkerJobs.*", "FearTest.*", "SharedStates.*", "NavRoute.*",
])

# (id, kind, file, old text, new text, what it changes). kind "rule"
# changes the simulation; "presentation" must change nothing golden. The
# old text must occur exactly once in the file.
MUTANTS = [
    ("fear-backoff-time", "rule", "game/creatures/CreatureFear.cpp",
     "strongest + (4 - r) * (weakest - strongest)", "strongest + (3 - r) * (weakest - strongest)",
     "the back-off time of a scared fighter"),
    ("fear-scared-count", "rule", "game/creatures/CreatureFear.cpp",
     "return counter >= 3 ? 1 : 0;", "return counter >= 2 ? 1 : 0;",
     "turns over the fear threshold before a fighter is scared"),
    ("fear-home-distance", "rule", "game/creatures/CreatureFear.cpp",
     "const int32_t h = std::min(GetHomeDistance(), 10);", "const int32_t h = std::min(GetHomeDistance(), 9);",
     "how far from home fear counts in full"),
    ("level-down", "rule", "game/creatures/CreatureGold.cpp",
     "    --Level;\n    const int32_t health", "    Level = uint8_t(Level > 2 ? Level - 2 : 1);\n    const int32_t health",
     "a level down takes one level"),
    ("level-up", "rule", "game/creatures/CreatureGold.cpp",
     "    ++Level;", "    Level = uint8_t(Level + 1 + (Level == 3));",
     "a level up gives one level"),
    ("shot-direct-damage", "rule", "game/things/ShotHits.cpp",
     "    int64_t damage = Data1;", "    int64_t damage = Data1 + 1;",
     "a shot's direct damage"),
    ("door-push-force", "rule", "game/things/Door.cpp",
     "constexpr int32_t kPushForce = 128;", "constexpr int32_t kPushForce = 160;",
     "a closed door's push out of its tile"),
    ("triggers-after-things", "rule", "game/world/WorldTurn.cpp",
     "            RunTriggerTrees();\n            PostClockMessages();\n            RunPayDays();\n            Things.ProcessTurn();",
     "            PostClockMessages();\n            RunPayDays();\n            Things.ProcessTurn();\n            RunTriggerTrees();",
     "the world's trigger walk runs before the things' turn"),
    ("level-score-not-read", "rule", "game/world/WorldSave.cpp",
     "    LevelScore = in.I32();", "    in.I32();",
     "the saved level score is read back"),
    ("message-age", "rule", "game/players/PlayerMessageQueue.cpp",
     "        ++m.Age;", "        m.Age += 2;",
     "a player message ages a turn a turn"),
    # The threat sum: read when a fight's target stands in a guard room's
    # area (IsOutnumberedBy), by an alarm trap with a guard post nearest,
    # and by the computer players (attack planning, room defence, the call
    # to arms), so Duel1's computer players and Sample2's guard posts reach
    # it, but no golden value moves with one unit more per creature: none
    # of their comparisons lies that near its bound. The fear tests' table
    # of the outnumbered comparison (exactly three quarters, one short,
    # level scaling, the radius) puts one there.
    ("player-threat", "rule", "game/players/PlayerThreat.cpp",
     "            sum += creature.TypeData->GetThreatAtLevel(creature.Level);",
     "            sum += creature.TypeData->GetThreatAtLevel(creature.Level) + 1;",
     "a player's threat sum"),
    # The wait for a creature's instance in the states 95, 211, 252, 260,
    # 264 and 268. Instance 21 counts as none, but nothing starts it (only
    # a saved creature record could hold it), so the mutant that made 21 a
    # running instance could never show; this one makes "no instance" (0)
    # hold the creature in its state, which every creature reaching one of
    # those states meets. No golden scenario has a creature in one of them;
    # the shared states' table runs each of the six with no instance, the
    # idle one and running ones.
    ("job-instance-wait", "rule", "game/jobs/JobStates.cpp",
     "    return type != 0 && type != 21 ? 1 : 0;", "    return type != 21 ? 1 : 0;",
     "a job state waits only while an instance runs"),
    # Survives until a scenario sends a creature to a room: a room's random
    # usable tile is drawn only when a creature starts walking to a room.
    ("room-tile-pick", "rule", "game/rooms/RoomTilePickers.cpp",
     "Draw(world, uint32_t(room.Size), line);", "Draw(world, uint32_t(room.Size) + 1, line);",
     "a room's random tile"),
    # Which edges a route may leave a triangle by. The leave masks and the
    # edge tables are read only for a size class above 0, and every search
    # is made for class 0, which crosses every edge without them: a change
    # to a mask can move no route (the mask mutant this replaces was
    # equivalent). The size class is the part of the rule a game reaches;
    # class 1 refuses every edge of width class 1, such as a one-tile gap.
    ("nav-size-class", "rule", "game/nav/NavRouteSearch.cpp",
     "    // Every search in this system is made for size class 0.\n    const int32_t sizeClass = 0;",
     "    // Every search in this system is made for size class 0.\n    const int32_t sizeClass = 1;",
     "which edges a route may leave a triangle by (every edge, size class 0)"),
    ("speed-limit", "rule", "game/world/WorldCommandHandlers.cpp",
     "constexpr int32_t kMaxTurnsPerSecond = 16;", "constexpr int32_t kMaxTurnsPerSecond = 12;",
     "the highest game speed a command may set"),
    # The game speed paces the turns in real time and reads into no world
    # value, so no golden record shows it: the game-loop scenario asserts
    # the speed a front-end scene starts at.
    ("start-speed", "rule", "game/loop/GameManager.cpp",
     "        TurnsPerSecond = 4;", "        TurnsPerSecond = 5;",
     "the game speed a game starts at"),
    # A tile whose neighbours change between room and edge tiles sends its
    # room's creatures elsewhere only after the turn's centre refresh.
    ("room-centre-refresh", "rule", "game/rooms/RoomCentres.cpp",
     "            room->UpdateCentre();", "            (void)room;",
     "room centres worked out again after interior changes"),
    ("sold-tile-mask", "rule", "game/rooms/RoomBuilding.cpp",
     "    OpenMap->UpdateNeighbourMasks(column, row, 0);", "    (void)column, (void)row;",
     "a sold tile that keeps its floor takes the map's neighbour mask"),
    # The cells are read only by a worker mining gold, to see whether a pile
    # over the limit lies in its own third of its tile; one unit more moves
    # each boundary by 1 to 3 units in 4096, so the answer changes only for
    # a worker or a pile standing within those units of a boundary, which
    # no golden turn has: the workers' table of cases puts them there.
    ("worker-cell-size", "rule", "game/jobs/WorkerTileJobs.cpp",
     "constexpr int32_t kCellSize = 1365;", "constexpr int32_t kCellSize = 1366;",
     "the cells of a tile a worker stands on to dig or claim"),
    ("treasury-drop-point", "rule", "game/rooms/Treasury.cpp",
     "constexpr int32_t kDropPoints[8][2] = {{1023, 3071}", "constexpr int32_t kDropPoints[8][2] = {{1024, 3071}",
     "where gold is dropped on a treasury tile"),
    ("camera-height", "presentation", "game/bridge/Camera.cpp",
     "    view.z = int32_t(uint32_t(Position.z) + uint32_t(ViewOffset.z));",
     "    view.z = int32_t(uint32_t(Position.z) + uint32_t(ViewOffset.z) + 1);",
     "the camera's view height (drawing only)"),
    ("interface-aspect", "presentation", "game/pc/PlayerInterface.cpp",
     "        *height = int32_t(double(boxWidth) / r);", "        *height = int32_t(double(boxWidth) / r) + 1;",
     "a picture fitted into the interface's box (drawing only)"),
    ("render-phase-start", "presentation", "game/things/RenderInfo.cpp",
     "                                (kOne / count);", "                                (kOne / count) + 1;",
     "an animation's random start phase (drawing only)"),
]


# The scenarios that catch a mutant (those written for its rule, or the one
# that caught it last): run first, so that a caught mutant costs one
# scenario, not the whole set.
FIRST = {
    "fear-backoff-time": "RuleReachScenario.Arena1Fighters*",
    "fear-scared-count": "RuleReachScenario.Arena1Fighters*",
    "fear-home-distance": "RuleReachScenario.Arena1Fighters*",
    "level-down": "RuleReachScenario.Sample1*",
    "level-up": "ArenaPossession.SixHundred*",
    "shot-direct-damage": "ArenaPossession.SixHundred*",
    "door-push-force": "RuleReachScenario.Sample1*",
    "triggers-after-things": "RuleReachScenario.Arena1WorldTriggers*",
    "level-score-not-read": "SaveReloadScenario.TimedArea*",
    "message-age": "CommandScript.*",
    "room-tile-pick": "NeedsScenario.SavedAndReadBack*",
    "speed-limit": "SamplePlayback.Speed*",
    "start-speed": "GameLoopGoldenScenario.AFrontEndScene*",
    "room-centre-refresh": "RoomCommandScenario.*",
    "sold-tile-mask": "RoomBuildSellScenario.*",
    "worker-cell-size": "WorkerJobs.AGoldDigStops*",
    "player-threat": "FearTest.Outnumbered*",
    "job-instance-wait": "SharedStates.TheWaitingStates*",
    "nav-size-class": "NavRoute.EveryEdge*",
    "treasury-drop-point": "RuleReachScenario.Sample1GoldBrought*",
}


# The cores every build and test runs on (a taskset list), set by main.
CORES = "2-7"


def parse_cores(text):
    """The cores of a taskset list ("2-7", "6,7", "2,4-5"), in order, or
    None when it is not one."""
    cores = []
    for part in text.split(","):
        match = re.fullmatch(r"\s*(\d+)\s*(?:-\s*(\d+)\s*)?", part)
        if not match:
            return None
        first = int(match.group(1))
        last = int(match.group(2)) if match.group(2) is not None else first
        if last < first:
            return None
        cores += [core for core in range(first, last + 1) if core not in cores]
    return cores or None


def shard_cores():
    """The taskset list of each test shard: a pair of cores each when there
    are four or more, else one core each."""
    cores = parse_cores(CORES)
    if len(cores) >= 4:
        return [f"{cores[i]},{cores[i + 1]}" for i in range(0, len(cores) - 1, 2)]
    return [str(core) for core in cores]


def run(command, cwd, log=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if log is not None:
        log.write(result.stdout)
    return result.returncode, result.stdout


def refresh_copy(tree, copy):
    os.makedirs(copy, exist_ok=True)
    # The tracked files only, as the tree has them now (build folders stay out).
    files = subprocess.run(["git", "ls-files", "-z"], cwd=tree, stdout=subprocess.PIPE, check=True).stdout
    for name in files.decode().split("\0"):
        if not name:
            continue
        source = os.path.join(tree, name)
        target = os.path.join(copy, name)
        if not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(source, "rb") as a:
            data = a.read()
        if os.path.exists(target):
            with open(target, "rb") as b:
                if b.read() == data:
                    continue
        with open(target, "wb") as b:
            b.write(data)


def configure(copy, build):
    if os.path.exists(os.path.join(build, "build.ninja")):
        return 0
    code, out = run(["taskset", "-c", CORES, "cmake", "-S", copy, "-B", build, "-GNinja",
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++"], copy)
    if code != 0:
        sys.stderr.write(out)
    return code


def build(build_dir, jobs):
    code, out = run(["taskset", "-c", CORES, "cmake", "--build", build_dir, "-j", str(jobs), "--target",
                     "deeps_tests_game"], build_dir)
    return code == 0, out


def run_golden(program, build_dir, test_filter, first_failure):
    """Runs the tests of the filter in shards (see shard_cores); the failing
    tests and the output. With first_failure the run ends at the first
    failing test (each shard stops at its first, and the others are stopped
    then)."""
    command = [program, "--gtest_filter=" + test_filter]
    if first_failure:
        command.append("--gtest_fail_fast")
    # The shards at once, each on its own cores.
    shards = []
    groups = shard_cores()
    for index, cores in enumerate(groups):
        env = dict(os.environ, GTEST_TOTAL_SHARDS=str(len(groups)), GTEST_SHARD_INDEX=str(index))
        log = tempfile.TemporaryFile(mode="w+")
        shards.append((subprocess.Popen(["taskset", "-c", cores] + command, cwd=build_dir, env=env, stdout=log,
                                        stderr=subprocess.STDOUT, text=True), log))
    stopped = set()
    while any(shard.poll() is None for shard, _ in shards):
        if first_failure and any(shard.poll() not in (None, 0) for shard, _ in shards):
            for index, (shard, _) in enumerate(shards):
                if shard.poll() is None:
                    shard.terminate()
                    stopped.add(index)
        time.sleep(1)
    out = ""
    failed = set()
    for index, (shard, log) in enumerate(shards):
        shard.wait()
        log.seek(0)
        text = log.read()
        log.close()
        out += text
        names = [name for name in re.findall(r"^\[  FAILED  \] ([\w/.]+)", text, re.M)
                 if "." in name]   # test names, not the summary's count
        failed.update(names)
        # A shard that ended badly without naming a test (a crash, a hang's
        # abort) fails too.
        if shard.returncode != 0 and index not in stopped and not names:
            failed.add(f"shard {index} (exit {shard.returncode})")
    return sorted(failed), out


def build_and_test(build_dir, jobs, first_failure=False, first_filter=""):
    """Builds the game's test program and runs the golden scenarios; the
    failing tests, or None when the build fails. With first_failure the run
    ends at the first failing test: enough to call a rule mutant caught,
    and a caught one costs a fraction of a full run. A first filter (the
    scenarios written for the mutant's rule) runs before the whole set, and
    a failure there ends the run."""
    built, out = build(build_dir, jobs)
    if not built:
        return None, out
    program = os.path.join(build_dir, "tests", "deeps_tests_game")
    if first_failure and first_filter:
        failed, out = run_golden(program, build_dir, first_filter, True)
        if failed:
            return failed, out
    return run_golden(program, build_dir, GOLDEN_FILTER, first_failure)


def main():
    tree = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scratch", default=os.path.join(tree, "build-mutants"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--cores", default=os.environ.get("DEEPS_MUTATION_CORES", "2-7"),
                        help="the cores to build and test on, as taskset takes them (default: "
                             "DEEPS_MUTATION_CORES, else 2-7)")
    parser.add_argument("--only", default="", help="the mutants to run, by id, in this order")
    parser.add_argument("--skip-baseline", action="store_true",
                        help="build the unchanged tree but take its golden scenarios as passing")
    args = parser.parse_args()
    if parse_cores(args.cores) is None:
        parser.error(f"--cores: not a list of cores: {args.cores!r}")
    global CORES
    CORES = args.cores
    only = set(filter(None, args.only.split(",")))
    # The copy's build folder lies inside it, as the tree's does, so that
    # ccache (its base folder is the source folder) finds the tree's own objects for every file a
    # mutant leaves alone.
    copy = args.scratch
    build_dir = os.path.join(args.scratch, "build")
    refresh_copy(tree, copy)
    if configure(copy, build_dir) != 0:
        return 2
    if args.skip_baseline:
        built, out = build(build_dir, args.jobs)
        baseline = [] if built else None
    else:
        baseline, out = build_and_test(build_dir, args.jobs)
    if baseline is None:
        sys.stderr.write("The unchanged tree does not build:\n" + out[-4000:])
        return 2
    if baseline:
        # Counted against no mutant: each is named in the output.
        sys.stderr.write("The unchanged tree fails: " + ", ".join(baseline) + "\n")
    rows = []
    # With --only, in the order given there (a short run takes the ones it
    # needs first).
    order = [m for m in MUTANTS if not only]
    for ident in filter(None, args.only.split(",")):
        order += [m for m in MUTANTS if m[0] == ident]
    for ident, kind, path, old, new, what in order:
        file = os.path.join(copy, path)
        with open(file, encoding="utf-8") as f:
            original = f.read()
        if original.count(old) != 1:
            rows.append((ident, kind, path, what, "site not found", "-"))
            continue
        with open(file, "w", encoding="utf-8") as f:
            f.write(original.replace(old, new))
        started = time.monotonic()
        try:
            # A rule mutant is caught by its first failing test, unless the
            # unchanged tree fails some (which the first failure may be).
            failed, out = build_and_test(build_dir, args.jobs, first_failure=kind == "rule" and not baseline,
                                         first_filter=FIRST.get(ident, ""))
            with open(os.path.join(args.scratch, f"mutant-{ident}.log"), "w", encoding="utf-8") as log:
                log.write(out)
        finally:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original)
        if failed is None:
            rows.append((ident, kind, path, what, "does not build", "-"))
            continue
        failed = [name for name in failed if name not in baseline]
        if kind == "rule":
            verdict = "caught" if failed else "SURVIVED"
        else:
            verdict = "moved nothing" if not failed else "MOVED GOLDEN VALUES"
        rows.append((ident, kind, path, what, verdict, ", ".join(failed) or "none"))
        print(f"{ident}: {verdict} ({time.monotonic() - started:.0f} s)", file=sys.stderr, flush=True)
    # The tree as it was, built, for the next run.
    build(build_dir, args.jobs)
    print("| mutant | kind | file | what it changes | result | failing tests |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    bad = [r for r in rows if r[4] in ("SURVIVED", "MOVED GOLDEN VALUES", "site not found", "does not build")]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
