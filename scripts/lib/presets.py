"""What the project's CMake presets (CMakePresets.json) say, for the scripts.

  presets.py folder PRESET         the configure preset's build folder
  presets.py ctest-options PRESET  the test preset's ctest options, one a line

The scripts build in the presets' folders and run each preset's tests with
its own filters and timeout, read from here, so that no script spells them
out again. ctest --preset runs the tests of the preset's folder even when
--test-dir names another, so a script that builds elsewhere (--build DIR)
hands these options to ctest --test-dir DIR instead. A field of a test
preset that this reader cannot hand on is refused, never left out.
"""
import json
import os
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def presets(kind):
    with open(os.path.join(SOURCE, 'CMakePresets.json')) as f:
        return {p['name']: p for p in json.load(f)[kind]}


def resolved(kind, name):
    """The preset with what it inherits (the first one named wins), its own fields last."""
    known = presets(kind)
    if name not in known:
        sys.exit('presets.py: CMakePresets.json has no %s %s' % (kind, name))
    preset = known[name]
    merged = {}
    parents = preset.get('inherits', [])
    for parent in reversed([parents] if isinstance(parents, str) else parents):
        merge(merged, resolved(kind, parent))
    merge(merged, preset)
    return merged


def merge(into, preset):
    for key, value in preset.items():
        if isinstance(value, dict) and isinstance(into.get(key), dict):
            merge(into[key], value)
        else:
            into[key] = value


def folder(name):
    preset = resolved('configurePresets', name)
    path = preset['binaryDir'].replace('${sourceDir}', SOURCE).replace('${presetName}', name)
    if '$' in path:
        sys.exit('presets.py: %s: binaryDir %s has a macro this reader does not know' % (name, path))
    return os.path.normpath(path)


# Test preset fields as ctest's command line has them.
OPTIONS = {
    ('output', 'outputOnFailure'): lambda on: ['--output-on-failure'] if on else [],
    ('execution', 'timeout'): lambda seconds: ['--timeout', str(seconds)],
    ('execution', 'stopOnFailure'): lambda on: ['--stop-on-failure'] if on else [],
    ('filter', 'include', 'label'): lambda regex: ['-L', regex],
    ('filter', 'exclude', 'label'): lambda regex: ['-LE', regex],
    ('filter', 'include', 'name'): lambda regex: ['-R', regex],
    ('filter', 'exclude', 'name'): lambda regex: ['-E', regex],
}
# Fields that say nothing ctest's command line would.
IGNORED = {('name',), ('displayName',), ('description',), ('configurePreset',), ('inherits',), ('hidden',)}


def fields(preset, path=()):
    for key, value in preset.items():
        if isinstance(value, dict):
            yield from fields(value, path + (key,))
        else:
            yield path + (key,), value


def ctest_options(name):
    options = []
    for path, value in fields(resolved('testPresets', name)):
        if path in OPTIONS:
            options += OPTIONS[path](value)
        elif path not in IGNORED:
            sys.exit('presets.py: test preset %s: %s is a field this reader cannot hand to ctest'
                     % (name, '.'.join(path)))
    return options


def main(argv):
    if len(argv) != 3 or argv[1] not in ('folder', 'ctest-options'):
        sys.stderr.write('usage: presets.py folder|ctest-options PRESET\n')
        return 2
    if argv[1] == 'folder':
        print(folder(argv[2]))
    else:
        print('\n'.join(ctest_options(argv[2])))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
