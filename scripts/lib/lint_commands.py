"""The compile commands that scripts/lint gives its analysers.

  lint_commands.py DATABASE ROOT OUT CLANG_HEADERS FOLDER...

Reads the build's compile_commands.json (DATABASE), keeps the files of the
project's FOLDERs under ROOT, with their response files expanded, and writes
two filtered copies: OUT/clang-tidy/compile_commands.json, each command given the
compiler's target and exactly its system include list (GCC's private headers
replaced by clang's, CLANG_HEADERS), and OUT/cppcheck/compile_commands.json
without them but with the compiler's __GNUC__; OUT/files lists the files.
"""
import functools, json, os, shlex, subprocess, sys

database, out, clang_headers, folders = sys.argv[1], sys.argv[3], sys.argv[4], sys.argv[5:]
root = os.path.realpath(sys.argv[2])

def expand_response_files(args, directory):
    expanded = []
    for arg in args:
        if arg.startswith('@'):
            with open(os.path.join(directory, arg[1:])) as f:
                expanded += expand_response_files(shlex.split(f.read()), directory)
        else:
            expanded.append(arg)
    return expanded

def run(command, text=''):
    return subprocess.run(command, input=text, capture_output=True, text=True, check=True)

@functools.lru_cache(maxsize=None)
def clang_target(compiler, language):
    """The compiler's target, and its system include list: -nostdinc, then -isystem each."""
    args = ['--target=' + run([compiler, '-dumpmachine']).stdout.strip(), '-nostdinc']
    lines = run([compiler, '-x', language, '-E', '-v', '-']).stderr.splitlines()
    listed = lines[lines.index('#include <...> search starts here:') + 1:lines.index('End of search list.')]
    private = os.path.realpath(run([compiler, '-print-file-name=include']).stdout.strip())
    for folder in (os.path.realpath(line.strip()) for line in listed):
        if folder in (private, private + '-fixed'):
            folder = clang_headers
        if '-isystem' + folder not in args:
            args.append('-isystem' + folder)
    return args

@functools.lru_cache(maxsize=None)
def compiler_identity(compiler):
    """-D__GNUC__ as the compiler defines it: project headers test it."""
    version = run([compiler, '-E', '-P', '-x', 'c', '-'], '__GNUC__\n').stdout.strip()
    return [] if version == '__GNUC__' else ['-D__GNUC__=' + version]

tidy, cppcheck = [], []
for entry in json.load(open(database)):
    source = os.path.realpath(entry['file'])
    relative = os.path.relpath(source, root)
    if not any(relative.startswith(f + os.sep) for f in folders):
        continue
    args = entry.get('arguments') or shlex.split(entry['command'])
    args = expand_response_files(args, entry['directory'])
    language = 'c' if source.endswith('.c') else 'c++'
    plain = {'directory': entry['directory'], 'file': source, 'arguments': args}
    cppcheck.append(dict(plain, arguments=args[:1] + compiler_identity(args[0]) + args[1:]))
    tidy.append(dict(plain, arguments=args[:1] + clang_target(args[0], language) + args[1:]))

unlisted = [f for f in folders if not any(os.path.relpath(e['file'], root).startswith(f + os.sep) for e in tidy)]
if unlisted:
    sys.exit('lint: %s lists no files of %s' % (database, ', '.join(unlisted)))
for name, entries in (('clang-tidy', tidy), ('cppcheck', cppcheck)):
    with open(os.path.join(out, name, 'compile_commands.json'), 'w') as f:
        json.dump(entries, f, indent=1)
with open(os.path.join(out, 'files'), 'w') as f:
    f.write(''.join(e['file'] + '\n' for e in tidy))
