#!/usr/bin/env python3
"""Writes cmake/UnityGroups.cmake: which of the libraries' sources are
compiled together as one unit (a unity build, DEEPS_LIBRARY_UNITY_BUILD).

A unit joins up to BATCH sources of one folder that define no file-scope
name twice: anonymous-namespace helpers and constants, file-static functions
and variables, and types or constants declared at namespace scope in a .cpp
(a const has internal linkage). Two sources that both define `kStateIdle`
would not compile as one unit, so they go into different units. A source
that defines a macro keeps a unit of its own (a macro would reach the
sources included after it), as does every source this script has not seen
(a file added later): it compiles by itself until the list is made again.

Run it again when a unity build stops compiling with a redefinition or an
ambiguity, or to put new sources into units:
    python3 scripts/unity_groups.py
It reads the names with Universal Ctags (package universal-ctags).
"""
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BATCH = 8

# target: folders whose .cpp files it compiles (the same globs as the
# CMakeLists; a file the target does not hold is skipped by CMake).
TARGETS = [
    ('deeps_platform', ['platform', 'platform/net']),
    ('deeps_library', ['library', 'library/gfx', 'library/image']),
    ('deeps_engine', ['engine']),
    ('deeps_sound', ['sound']),
    ('deeps_game', ['game/world', 'game/things', 'game/nav', 'game/creatures', 'game/rooms', 'game/players',
                    'game/jobs', 'game/loop', 'game/bridge', 'game/pc']),
    ('deeps_app', ['app']),
    ('deeps_tools', ['tools']),
    ('deeps_fixtures', ['tests/fixtures']),
]
# Sources that stay out of every unit: the lockstep library's (a target of
# its own) and the program's main.
LEFT_OUT = re.compile(r'(^app/Main\.cpp$)|(^game/loop/(NetworkSession|LockstepSession|LockstepMessages|'
                      r'NetworkCommunication|NetworkTurnExchange|NetworkRendezvous|NetworkLoadingSession|'
                      r'CommunicationInterface|TurnClock|TurnPacket|TurnPacketQueue|PacketRecorder)\.cpp$)')
MACRO = re.compile(r'^\s*#\s*(define|undef)\b', re.M)
TYPE_KINDS = {'variable', 'struct', 'class', 'enum', 'typedef', 'alias', 'union'}


def file_scope_names(paths):
    """Names each file defines at file scope with internal linkage (or that
    would meet another file's in one unit)."""
    out = subprocess.run(['ctags', '-x', '--fields=+sKZ', '--_xformat=%N|%K|%{scope}|%{scopeKind}|%{file}|%F',
                          '-o', '-'] + paths, capture_output=True, text=True, check=True).stdout
    names = collections.defaultdict(set)
    for line in out.splitlines():
        parts = line.split('|')
        if len(parts) < 6:
            continue
        name, kind, scope, scope_kind, file_static, path = parts[:6]
        if kind in ('member', 'parameter', 'local', 'label', 'macro', 'header', 'prototype', 'namespace'):
            continue
        last = scope.split('::')[-1] if scope else ''
        in_anonymous = last.startswith('__anon') and scope_kind in ('namespace', 'enum')
        at_namespace_scope = scope_kind in ('', 'namespace')
        if in_anonymous or (file_static != '-' and at_namespace_scope) or \
                (at_namespace_scope and kind in TYPE_KINDS):
            names[path].add(name)
    return names


USING_NAMESPACE = re.compile(r'^\s*using\s+namespace\s+([\w:]+)\s*;', re.M)
USING_NAME = re.compile(r'^\s*using\s+([\w:]+)::(\w+)\s*;', re.M)


def namespace_names():
    """Names the project's headers declare in each named namespace, for the
    sources that bring a namespace in with `using namespace`: its names then
    meet the file-scope names of every other source of the unit."""
    headers = []
    for folder in ('platform', 'library', 'engine', 'sound', 'game', 'frontend', 'app', 'tools', 'tests/fixtures'):
        for directory, _, files in os.walk(os.path.join(ROOT, folder)):
            headers.extend(os.path.join(directory, f) for f in files if f.endswith('.h'))
    out = subprocess.run(['ctags', '-x', '--language-force=C++', '--kinds-C++=+p', '--fields=+sKZ',
                          '--_xformat=%N|%K|%{scope}|%{scopeKind}', '-o', '-'] + sorted(headers),
                         capture_output=True, text=True, check=True).stdout
    names = collections.defaultdict(set)
    for line in out.splitlines():
        parts = line.split('|')
        if len(parts) < 4 or parts[3] != 'namespace':
            continue
        names[parts[2].split('::')[-1]].add(parts[0])
    return names


def main():
    lines = ['# Made by scripts/unity_groups.py; run it again rather than editing by hand.',
             '# deeps_unity_group(<target> <unit> <sources...>)']
    os.chdir(ROOT)
    spaces = namespace_names()
    for target, folders in TARGETS:
        for folder in folders:
            directory = os.path.join(ROOT, folder)
            if not os.path.isdir(directory):
                continue
            sources = sorted(f for f in os.listdir(directory) if f.endswith('.cpp'))
            sources = [f'{folder}/{f}' for f in sources if not LEFT_OUT.search(f'{folder}/{f}')]
            if not sources:
                continue
            os.chdir(ROOT)
            names = file_scope_names(sources)
            for source in sources:
                with open(source, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for used in USING_NAMESPACE.findall(text):
                    names[source] |= spaces[used.split('::')[-1]]
                for _, name in USING_NAME.findall(text):
                    names[source].add(name)
            units = []  # [sources, names]
            for source in sources:
                with open(source, encoding='utf-8', errors='replace') as f:
                    if MACRO.search(f.read()):
                        continue
                mine = names.get(source, set())
                for unit in units:
                    if len(unit[0]) < BATCH and not (unit[1] & mine):
                        unit[0].append(source)
                        unit[1] |= mine
                        break
                else:
                    units.append([[source], set(mine)])
            for index, (members, _) in enumerate(units):
                if len(members) < 2:
                    continue
                unit = re.sub(r'[^A-Za-z0-9]', '_', folder) + f'_{index}'
                lines.append(f'deeps_unity_group({target} {unit}')
                lines.extend(f'  {m}' for m in members)
                lines.append(')')
    target = os.path.join(ROOT, 'cmake', 'UnityGroups.cmake')
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print(f'wrote {os.path.relpath(target, ROOT)}')


if __name__ == '__main__':
    sys.exit(main())
