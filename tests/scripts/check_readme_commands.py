#!/usr/bin/env python3
"""The shell commands of the README and of docs/*.md, as a user types them at
the top of the checkout:

    check_readme_commands.py SOURCE_DIR BUILD_DIR

Every command of their ```sh blocks, the README's first and then each file
of docs/ in name order, in the order given:
  - names: the program it runs is there (a file of the project's is
    executable); every option it names is one that the program's own
    --help lists (a project script's, glyphhost's or a test program's, or
    cmake's and ctest's); a cmake -D setting is one the project declares, a
    preset one CMakePresets.json has, a --target one the build has; a test
    filter (-R, --gtest_filter) selects a test;
  - runs: it runs with the exit status the text gives it ("exit N" in its
    comment, else 0), unless SKIPPED names it with the reason (a host, the
    Lua release, Windows or many minutes), and OUTPUTS says which commands'
    output the text shows in the plain block after them;
  - paths: every path it names is one the project has or makes (there
    after the runs, or named by the --help of the script that makes it), or
    a placeholder (/path/to/..., BUILD); a build/ path in the comment of a
    command that ran is there after the runs, and the runs leave nothing
    new in the checkout outside the ignored build folders.
And every lua block is an excerpt of the help page's code: its lines stand
there in that order ("..." marks lines left out).

The commands run only when BUILD_DIR is the checkout's build/, the folder
they name; otherwise only the names and the excerpts are checked.
"""
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
from html.parser import HTMLParser

# Commands that are not run here (a part of the command's line is enough),
# each with the reason. An entry that no command matches fails.
SKIPPED = [
    ('scripts/test', 'is the suite itself (minutes)'),
    ('.ci/run', 'is CI itself: the suites and a release (minutes)'),
    ('ctest --preset mingw', 'runs the suite\'s tests'),
    ('/path/to/', 'needs the Lua 5.0.2 release or the host application'),
    ('scripts/release build/lua-stand-in', 'runs the whole suite on a build of its own (minutes; '
                                           'tests/production/check_release_script.sh runs scripts/release)'),
    ('cd build-release', 'needs what scripts/release makes (tests/production/check_release_script.sh '
                         'runs these commands on a release)'),
    ('--preset production', 'needs the Lua 5.0.2 release, which the configure line names'),
    ('scripts/bench', 'takes many minutes'),
    ('--cases 1000000', 'takes hours'),
    ('--memory-dialogs 5000', 'takes many minutes'),
    ('scripts/lint', 'scripts/test runs it before the tests'),
    ('scripts/coverage', 'builds and tests an instrumented build (minutes)'),
    ('scripts/mutate --room script', 'builds and tests mutants (many minutes)'),
    ('scripts/mutate --file', 'builds and tests mutants (many minutes)'),
    ('scripts/mutate --at', 'builds and tests mutants (minutes)'),
    ('scripts/mutate --workers', 'builds and tests every mutant (hours)'),
]

# Commands whose output the text shows: the first plain block after the
# command's own block, in the same file, holds lines of what it prints.
OUTPUTS = [
    'scripts/demo',
    "scripts/glyphhost show Arial 12 --answer 'face=Liberation Sans,style=bold,underline,color=blue'",
    'scripts/glyphhost show Arial 12 --cancel',
    'scripts/glyphhost show nil 12',
]

# Exit statuses that depend on the machine: the shell finds no program for
# the help page in a bare Wine prefix (7), a desktop's does (0).
STATUSES = {
    'scripts/glyphhost help build/plugin': (0, 7),
}

# Options that take a value, and those whose value is a path.
VALUE_OPTIONS = {'--build', '--host-exe', '--answer', '--screenshot', '--module', '-B', '--prefix',
                 '--target', '--preset', '--test-dir', '-R', '-E', '-L', '-LE', '-j', '--repeat',
                 '--memory-dialogs', '--lua-release', '--runs', '--reps', '--cases', '--seed', '--timeout',
                 '--crt', '--case', '--shard'}
PATH_OPTIONS = {'--build', '--host-exe', '--screenshot', '--module', '-B', '--prefix', '--test-dir',
                '--lua-release'}
PATH_ENDINGS = ('.zip', '.png', '.lmd', '.exe', '.htm', '.txt', '.md')
FENCE = re.compile(r'^```(\w*)\s*$')

problems = []


def problem(text):
    problems.append(text)
    print('PROBLEM: ' + text)


def fenced_blocks(readme):
    """A text's fenced blocks as (language, first line number, lines)."""
    blocks, current = [], None
    for number, line in enumerate(readme.splitlines(), 1):
        match = FENCE.match(line)
        if current is None and match:
            current = (match.group(1), number + 1, [])
        elif current is not None and line.strip() == '```':
            blocks.append(current)
            current = None
        elif current is not None:
            current[2].append(line)
    return blocks


def split_comment(line):
    """(the line without its comment, the comment): a # that starts a word outside quotes."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            quote = None if c == quote else quote
        elif c in '\'"':
            quote = c
        elif c == '#' and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip(), line[i + 1:].strip()
    return line.rstrip(), ''


class Command:
    def __init__(self, text, comment, words, block, number):
        # block: (the file, the block's index in it); number: its line there
        self.text, self.comment, self.block, self.number = text, comment, block, number
        self.env = []
        while words and re.match(r'^[A-Z_][A-Z0-9_]*=', words[0]):
            self.env.append(words.pop(0))
        self.words = words


def commands_of(block_index, first_line, lines):
    """The commands of a sh block: continuation lines joined, && lists split."""
    result, pending, start = [], '', first_line
    for offset, line in enumerate(lines):
        if not pending:
            start = first_line + offset
        if line.rstrip().endswith('\\'):
            pending += line.rstrip()[:-1] + ' '
            continue
        text, comment = split_comment(pending + line)
        pending = ''
        if not text.strip():
            continue
        lexer = shlex.shlex(text, posix=True, punctuation_chars=True)
        lexer.whitespace_split = True
        words, part = list(lexer), []
        for word in words + ['&&']:
            if word == '&&':
                result.append(Command(' '.join(text.split()), comment, part, block_index, start))
                part = []
            else:
                part.append(word)
    return result


def is_placeholder(word):
    return word.startswith('/path/to/') or re.fullmatch(r'[A-Z][A-Z_]*', word) is not None


def mentions(text, word):
    return re.search(r'(?<![\w-])' + re.escape(word) + r'(?![\w-])', text) is not None


def run(argv, cwd, timeout=300, env=None):
    """(status, stdout, stderr); a command still running after timeout s is
    ended with everything it started (its own process group), so that a
    README line that should have been skipped leaves nothing running."""
    try:
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
    except OSError as error:
        return None, '', str(error)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None, '', 'did not end within %d s (it and what it started were ended)' % timeout
    return process.returncode, out.decode(errors='replace'), err.decode(errors='replace')


class Checker:
    def __init__(self, source, build):
        self.source, self.build = source, build
        self.runs = os.path.realpath(build) == os.path.realpath(os.path.join(source, 'build'))
        self.helps = {}
        self.info = {}
        info = os.path.join(build, 'build-info.txt')
        if os.path.exists(info):
            for line in open(info):
                name, _, value = line.rstrip('\n').partition('=')
                self.info[name] = value
        self.wine_run = os.path.join(source, 'scripts', 'wine-run')

    # --- What each program's --help lists -----------------------------------
    def help_of(self, key, argv, cwd=None):
        if key not in self.helps:
            status, out, err = run(argv, cwd or self.source, timeout=120)
            self.helps[key] = out + err
            if not self.helps[key].strip():
                problem('%s printed no help (exit %s)' % (' '.join(argv), status))
        return self.helps[key]

    def script_help(self, script):
        text = self.help_of(script, [os.path.join(self.source, script), '--help'])
        return text.replace('<version>', self.info.get('VERSION', '<version>'))

    def program_help(self, program):
        """The --help of a Windows program of the build, named by its path in build/."""
        path = os.path.join(self.build, os.path.relpath(program, 'build'))
        return self.help_of(program, [self.wine_run, self.build, path, '--help'])

    def all_script_helps(self):
        return '\n'.join(self.script_help('scripts/' + name) for name in sorted(os.listdir(
            os.path.join(self.source, 'scripts'))) if os.path.isfile(os.path.join(self.source, 'scripts', name)))

    # --- Names --------------------------------------------------------------
    def check_names(self, command):
        words = command.words
        program = words[0]
        if program == 'cd':
            return
        if '/' in program:
            path = os.path.join(self.source, program)
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                problem('%s: %s is no executable file of the project' % (command.text, program))
                return
            self.check_script_options(command, program, words[1:])
        elif shutil.which(program) is None:
            problem('%s: no program %s' % (command.text, program))
        elif program == 'cmake':
            mode = words[1] if len(words) > 1 and words[1] in ('--build', '--install') else None
            help_text = self.help_of('cmake ' + str(mode), ['cmake'] + ([mode] if mode else ['--help']))
            self.check_options(command, 'cmake' + (' ' + mode if mode else ''), words[1:], help_text)
        elif program == 'ctest':
            self.check_options(command, 'ctest', words[1:], self.help_of('ctest', ['ctest', '--help']))

    def check_script_options(self, command, script, arguments):
        if script == 'scripts/glyphhost':
            wrapper = []
            while arguments and arguments[0].startswith('-'):
                wrapper.append(arguments.pop(0))
                if wrapper[-1] in VALUE_OPTIONS and arguments:
                    wrapper.append(arguments.pop(0))
            self.check_options(command, script, wrapper, self.script_help(script))
            if arguments:
                self.check_options(command, 'glyphhost', arguments[1:], self.program_help('build/tools/glyphhost/glyphhost.exe'))
        elif script == 'scripts/wine-run':
            if len(arguments) >= 2 and arguments[1].startswith('-'):
                self.check_options(command, script, arguments[1:], self.script_help(script))
            elif len(arguments) >= 2:
                program = arguments[1]
                self.check_options(command, os.path.basename(program), arguments[2:], self.program_help(program))
                for argument in arguments[2:]:
                    if argument.startswith('--gtest_filter='):
                        self.check_gtest_filter(command, program, argument.split('=', 1)[1])
        elif script == 'scripts/test' and '--' in arguments:
            cut = arguments.index('--')
            self.check_options(command, script, arguments[:cut], self.script_help(script))
            self.check_options(command, 'ctest', arguments[cut + 1:], self.help_of('ctest', ['ctest', '--help']))
        else:
            self.check_options(command, script, arguments, self.script_help(script))

    def check_options(self, command, who, arguments, help_text):
        i = 0
        while i < len(arguments):
            word = arguments[i]
            i += 1
            if not word.startswith('-') or word == '--' or re.fullmatch(r'-?[0-9.]+', word):
                continue
            option, has_value, value = word.partition('=')
            if option.startswith('-D') and len(option) > 2:
                self.check_setting(command, option[2:])
                continue
            if not mentions(help_text, option):
                problem('%s: %s --help does not list %s' % (command.text, who, option))
            if option in VALUE_OPTIONS and not has_value and i < len(arguments):
                value = arguments[i]
                i += 1
            if option == '--preset':
                self.check_preset(command, value)
            elif option == '--target' and who.startswith('cmake'):
                self.check_target(command, value)
            elif option in ('-R', '-L') and who in ('ctest', 'scripts/test'):
                self.check_test_filter(command, option, value)

    def check_setting(self, command, name):
        declared = re.compile(r'(set\(\s*' + re.escape(name) + r'\b[^)]*\bCACHE\b|option\(\s*' + re.escape(name) + r'\b)')
        files = [os.path.join(self.source, 'CMakeLists.txt')] + [
            os.path.join(self.source, 'cmake', f) for f in os.listdir(os.path.join(self.source, 'cmake'))
            if f.endswith('.cmake')]
        if not any(declared.search(open(f).read()) for f in files):
            problem('%s: the project declares no setting %s' % (command.text, name))

    def check_preset(self, command, name):
        presets = json.load(open(os.path.join(self.source, 'CMakePresets.json')))
        names = {p['name'] for kind in presets if kind.endswith('Presets') for p in presets[kind]}
        if name not in names:
            problem('%s: CMakePresets.json has no preset %s' % (command.text, name))

    def check_target(self, command, target):
        if not self.runs:
            return
        _, out, _ = run(['cmake', '--build', self.build, '--target', 'help'], self.source)
        if not re.search(r'^\.\.\. ' + re.escape(target) + r'\b', out, re.M):
            problem('%s: the build has no target %s' % (command.text, target))

    def check_test_filter(self, command, option, regex):
        _, out, _ = run(['ctest', '--test-dir', self.build, '-N', option, regex], self.source)
        total = re.search(r'Total Tests: (\d+)', out)
        if not total or int(total.group(1)) == 0:
            problem('%s: %s %s selects no test of the suite' % (command.text, option, regex))

    def check_gtest_filter(self, command, program, pattern):
        path = os.path.join(self.build, os.path.relpath(program, 'build'))
        _, out, _ = run([self.wine_run, self.build, path, '--gtest_list_tests', '--gtest_filter=' + pattern],
                        self.source, timeout=120)
        if not re.search(r'^  \S', out, re.M):
            problem('%s: --gtest_filter=%s selects no test of %s' % (command.text, pattern, program))

    # --- Paths --------------------------------------------------------------
    def paths_of(self, command):
        words, paths = command.words, []
        for assignment in command.env:
            if '/' in assignment:
                paths.append(assignment.split('=', 1)[1])
        previous = None
        for word in words[1:]:
            if previous in PATH_OPTIONS:
                paths.append(word)
            elif not word.startswith('-') and previous not in VALUE_OPTIONS and (
                    '/' in word or word.endswith(PATH_ENDINGS) or words[0] == 'cd') and '$' not in word:
                paths.append(word)
            previous = word.split('=', 1)[0]
        return paths

    def check_paths(self, command, cwd, ran, helps_of_makers, made):
        """made: the folders that the commands so far make (cmake -B, a release's OUT_DIR)."""
        made.update(self.made_by(command))
        for path in self.paths_of(command):
            path = re.sub(r'/\.\.\.$', '', path).rstrip('/')
            if is_placeholder(path) or os.path.exists(os.path.join(cwd, path)):
                continue
            first = path.split('/')[0]
            if not ran and (mentions(helps_of_makers, first) or first in made or path in made):
                continue
            problem('%s: %s is a path the project neither has nor makes' % (command.text, path))
        if ran:
            for path in re.findall(r'(?<![\w/])build/[\w./-]+', command.comment):
                path = re.sub(r'/\.\.\.$', '', path).rstrip('./')
                if not os.path.exists(os.path.join(cwd, path)):
                    problem('%s: its comment names %s, which is not there after it ran' % (command.text, path))

    @staticmethod
    def made_by(command):
        """The folders the command makes: cmake -B's, a release's OUT_DIR."""
        words, made = command.words, set()
        if '-B' in words[:-1]:
            made.add(words[words.index('-B') + 1])
        if words[0] == 'scripts/release' and len([w for w in words if not w.startswith('-')]) >= 3:
            made.add(words[-1])
        return made


def skip_reason(command):
    for part, reason in SKIPPED:
        if part in command.text:
            return reason
    return None


def check_excerpts(documents, page_path):
    """Every lua block of the documents: its lines in the help page's code, in that order."""
    class Code(HTMLParser):
        def __init__(self):
            super().__init__()
            self.depth, self.blocks = 0, []

        def handle_starttag(self, tag, attrs):
            if tag == 'code':
                self.depth += 1
                if self.depth == 1:
                    self.blocks.append('')

        def handle_endtag(self, tag):
            if tag == 'code':
                self.depth -= 1

        def handle_data(self, data):
            if self.depth:
                self.blocks[-1] += data
    parser = Code()
    parser.feed(open(page_path, encoding='utf-8').read())
    page_blocks = [[line.strip() for line in block.splitlines()] for block in parser.blocks]
    checked = 0
    for name, blocks in documents:
        for language, first_line, lines in blocks:
            if language != 'lua':
                continue
            wanted = [line.strip() for line in lines if line.strip() and line.strip() != '...']

            def holds(block):
                rest = iter(block)
                return all(any(line == have for have in rest) for line in wanted)
            if not any(holds(block) for block in page_blocks):
                problem('the lua block at %s line %d is not an excerpt of the help page\'s code' % (name, first_line))
            checked += 1
    return checked


def documents_of(source):
    """[(name, fenced blocks)]: the README, then docs/*.md in name order."""
    names = ['README.md'] + sorted('docs/' + f for f in os.listdir(os.path.join(source, 'docs')) if f.endswith('.md'))
    return [(name, fenced_blocks(open(os.path.join(source, name), encoding='utf-8').read())) for name in names]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, build = (os.path.abspath(a) for a in sys.argv[1:])
    checker = Checker(source, build)
    documents = documents_of(source)
    blocks = {name: found for name, found in documents}
    commands = [c for name, found in documents for i, (language, first, lines) in enumerate(found)
                if language == 'sh' for c in commands_of((name, i), first, lines)]
    if not any(c.block[0] == 'README.md' for c in commands):
        problem('the README has no sh block')

    for part, _ in SKIPPED:
        if not any(part in c.text for c in commands):
            problem('SKIPPED names "%s", which no command has' % part)
    for text in list(OUTPUTS) + list(STATUSES):
        if not any(c.text == text for c in commands):
            problem('"%s" is no command of the README or docs/' % text)

    for command in commands:
        checker.check_names(command)

    def untracked():
        _, out, _ = run(['git', '-C', source, 'status', '--porcelain', '--untracked-files=all'], source)
        return set(out.splitlines())
    before = untracked() if checker.runs else set()
    env = dict(os.environ)
    env.pop('DISPLAY', None)  # a user on a machine without a display
    ran_count, skipped = 0, []
    skipped_blocks = set()
    cwd_of_block = {}
    makers = checker.all_script_helps()
    made = set()
    for command in commands:
        cwd = cwd_of_block.get(command.block, source)
        reason = skip_reason(command)
        if reason is None and command.block in skipped_blocks:
            reason = 'runs in a folder that a skipped command makes'
        if reason is None and not checker.runs:
            reason = 'the suite\'s build is not the checkout\'s build/, which the commands use'
        if reason is not None:
            if command.words[0] == 'cd':
                skipped_blocks.add(command.block)
            skipped.append((command, reason))
            checker.check_paths(command, cwd, False, makers, made)
            continue
        if command.words[0] == 'cd':
            cwd_of_block[command.block] = os.path.join(cwd, command.words[1])
            checker.check_paths(command, cwd, True, makers, made)
            continue
        argv = command.words
        run_env = dict(env, **dict(a.split('=', 1) for a in command.env))
        if '/' in argv[0] and not os.path.isabs(argv[0]):
            argv = [os.path.join(cwd, argv[0])] + argv[1:]
        argv = [str(os.cpu_count()) if a == '$(nproc)' else a for a in argv]
        status, out, err = run(argv, cwd, env=run_env)
        ran_count += 1
        exit_word = re.search(r'\bexit (\d+)\b', command.comment)
        expected = STATUSES.get(command.text, (int(exit_word.group(1)) if exit_word else 0,))
        print('ran (%s line %d): %s: exit %s' % (command.block[0], command.number, command.text, status))
        if status not in expected:
            problem('%s: exit %s, the text expects %s:\n%s%s' % (
                command.text, status, ' or '.join(map(str, expected)), out[-3000:], err[-3000:]))
        if command.text in OUTPUTS:
            name, index = command.block
            following = [b for b in blocks[name][index + 1:] if b[0] == ''][:1]
            shown = [line for line in following[0][2] if line.strip()] if following else []
            printed = (out + '\n' + err).splitlines()
            missing = [line for line in shown if line not in printed]
            if not shown or missing:
                problem('%s: the text shows lines it did not print: %s\nit printed:\n%s%s' % (
                    command.text, missing or '(no block)', out[-3000:], err[-3000:]))
        checker.check_paths(command, cwd, True, makers, made)

    if checker.runs:
        for entry in sorted(untracked() - before):
            problem('the commands left this in the checkout: %s' % entry)
    page = os.path.join(build, 'plugin', 'Glyphtrove_Help.htm')
    excerpts = check_excerpts(documents, page)
    for command, reason in skipped:
        print('not run (%s line %d): %s: %s' % (command.block[0], command.number, command.text, reason))
    if problems:
        print('%d problem(s) with the commands of the README and docs/' % len(problems))
        return 1
    print('README and %d files of docs/: %d commands named as their programs list them, %d of them run as '
          'written, %d not run (each with its reason); %d lua blocks are excerpts of the help page' % (
              len(documents) - 1, len(commands), ran_count, len(skipped), excerpts))
    return 0


if __name__ == '__main__':
    sys.exit(main())
