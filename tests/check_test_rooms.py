#!/usr/bin/env python3
"""Every test carries the label of its room, and ctest -L room:NAME selects
the room's tests and no other:

    check_test_rooms.py ROOMS_FILE BUILD_DIR

ROOMS_FILE is cmake/rooms.txt. The tests are BUILD_DIR's as ctest lists
them, from a copy of the build's test files in a folder of this check's
(ctest writes its log into the folder it lists, and the build's log belongs
to the run this check is part of):
  - each test has exactly one label room:NAME, and NAME is a room of the list;
  - for each room, ctest -L room:NAME lists exactly the tests labelled so,
    besides the fixtures ctest adds for them (a test with FIXTURES_SETUP or
    FIXTURES_CLEANUP, such as wine_session_start).
Exit status 0 when all holds, else 1, each problem on a line of its own.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def read_rooms(path):
    rooms = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                rooms.append(line.split()[0])
    return rooms


def copy_test_files(build, into):
    for folder, _, files in os.walk(build):
        if 'CTestTestfile.cmake' in files:
            target = os.path.join(into, os.path.relpath(folder, build))
            os.makedirs(target, exist_ok=True)
            shutil.copy(os.path.join(folder, 'CTestTestfile.cmake'), target)


def listed(folder, *selection):
    """{test name: {property: value}} as ctest lists the tests in folder."""
    result = subprocess.run(['ctest', '--show-only=json-v1', *selection], cwd=folder,
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit('check_test_rooms.py: ctest could not list the tests: ' + result.stderr)
    tests = json.loads(result.stdout)['tests']
    return {t['name']: {p['name']: p['value'] for p in t.get('properties', [])} for t in tests}


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: check_test_rooms.py ROOMS_FILE BUILD_DIR\n')
        return 2
    rooms = read_rooms(argv[1])
    problems = []
    with tempfile.TemporaryDirectory(prefix='test-rooms-') as work:
        copy_test_files(argv[2], work)
        tests = listed(work)
        if not tests:
            problems.append('%s lists no tests' % argv[2])
        labelled = {room: set() for room in rooms}
        for name, properties in tests.items():
            own = [label[len('room:'):] for label in properties.get('LABELS', []) if label.startswith('room:')]
            if len(own) != 1:
                problems.append('%s: %s' % (name, 'no room label (room:NAME): give it one with glyphtrove_room'
                                            if not own else 'more than one room label: ' + ', '.join(own)))
            elif own[0] not in labelled:
                problems.append('%s: room:%s names no room of %s' % (name, own[0], argv[1]))
            else:
                labelled[own[0]].add(name)
        for room in rooms:
            selected = listed(work, '-L', 'room:' + room)
            fixtures = {n for n, p in selected.items() if 'FIXTURES_SETUP' in p or 'FIXTURES_CLEANUP' in p}
            others = set(selected) - labelled[room] - fixtures
            missing = labelled[room] - set(selected)
            if others:
                problems.append('ctest -L room:%s selects tests of other rooms: %s' % (room, ', '.join(sorted(others))))
            if missing:
                problems.append('ctest -L room:%s misses %s' % (room, ', '.join(sorted(missing))))
    for text in problems:
        print('PROBLEM: ' + text)
    if not problems:
        print('%d tests, each with its room; ctest -L room:NAME selects each of the %d rooms\' tests'
              % (len(tests), len(rooms)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
