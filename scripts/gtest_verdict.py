#!/usr/bin/env python3
"""Runs a GoogleTest program under scripts/wine-run and judges how it ended.

    gtest_verdict.py WINE_RUN BUILD_DIR PROGRAM [ARGUMENT...]

The program's output passes through as it comes. The program passes only
when it ran to its own end and said so:
  - wine-run found that it ended by itself (it did not crash, was not
    killed, its Wine session did not end under it), with exit status 0;
  - its result file (--gtest_output=xml, written at the program's end)
    names at least one test, and every test it meant to run (the tests its
    filter selects, less the disabled ones) ran, and none failed.
The last line says which: "verdict: passed: ..." or "verdict: FAILED: WHY",
naming the test that was running when the program did not reach its end.
Exit status 0 when it passed, else 1 (2 for a wrong command line).

How a program's end is read from its standard error (a crash, and any
other line that fails a program) is scripts/wine-run's table; this verdict
takes wine-run's "wine-run: ..." line as it comes.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

STARTED = re.compile(r'^\[ RUN      \] (\S+)')
ENDED = re.compile(r'^\[ +(OK|FAILED|SKIPPED) +\] (\S+)')
WINE_RUN_LINE = re.compile(r'^wine-run: (.*(?: crashed: | did not end by itself: | had a heap fault: | failed a check: '
                           r'| had a thread ended by Wine: | left a thread running: ).*)$')


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def run(command):
    """Runs COMMAND, echoing its output; returns (status, running test, wine-run's line).

    Output that ends in the middle of a line gets its line ended, so that
    the verdict's line is a line of its own."""
    running = []
    wine_run_line = None
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    raw = b'\n'
    for raw in process.stdout:
        sys.stdout.buffer.write(raw)
        sys.stdout.buffer.flush()
        line = raw.decode('utf-8', 'replace').rstrip('\r\n')
        started, ended, said = STARTED.match(line), ENDED.match(line), WINE_RUN_LINE.match(line)
        if started:
            running.append(started.group(1))
        elif ended and ended.group(2) in running:
            running.remove(ended.group(2))
        elif said and wine_run_line is None:
            wine_run_line = said.group(1)
    if not raw.endswith(b'\n'):
        sys.stdout.buffer.write(b'\n')
    return process.wait(), running[-1] if running else None, wine_run_line


def read_results(path):
    """(tests meant to run, [(name, outcome)]) from the result file, or None without one."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return None
    meant = int(root.get('tests', '0')) - int(root.get('disabled', '0'))
    cases = []
    for case in root.iter('testcase'):
        name = case.get('classname', '?') + '.' + case.get('name', '?')
        if case.get('status') != 'run':
            outcome = 'not run'
        elif case.find('failure') is not None:
            outcome = 'failed'
        elif case.get('result') == 'skipped':
            outcome = 'skipped'
        else:
            outcome = 'passed'
        cases.append((name, outcome))
    return meant, cases


def names(cases, outcome):
    return [name for name, got in cases if got == outcome]


def judge(program, status, running, wine_run_line, results):
    """The verdict: (passed, text)."""
    during = ' while %s ran' % running if running else ''
    if wine_run_line:
        return False, wine_run_line + during
    if results is None:
        if status != 0:
            return False, '%s ended with status %d before its end (it wrote no result file)%s' % (
                program, status, during)
        return False, '%s ended with status 0 but never reached its end: it wrote no result file%s' % (
            program, during)
    meant, cases = results
    failed, not_run, skipped = names(cases, 'failed'), names(cases, 'not run'), names(cases, 'skipped')
    ran = len(cases) - len(not_run)
    if meant <= 0:
        return False, '%s ran no test: its filter selects none' % program
    if failed:
        return False, '%d of %d tests failed: %s' % (len(failed), meant, ', '.join(failed))
    if ran < meant:
        return False, '%s ran %d of the %d tests it meant to run%s' % (
            program, ran, meant, '; not run: ' + ', '.join(not_run) if not_run else '')
    if status != 0:
        return False, 'all %d tests passed, but %s ended with status %d' % (meant, program, status)
    text = '%d test%s ran to their end' % (meant, '' if meant == 1 else 's')
    if skipped:
        text += ' (%d skipped: %s)' % (len(skipped), ', '.join(skipped))
    return True, text


def main(argv):
    if len(argv) < 4:
        sys.stderr.write('usage: gtest_verdict.py WINE_RUN BUILD_DIR PROGRAM [ARGUMENT...]\n')
        return 2
    wine_run, build, program, arguments = argv[1], argv[2], argv[3], argv[4:]
    with tempfile.TemporaryDirectory(prefix='gtest-verdict-') as work:
        result_file = os.path.join(work, 'results.xml')
        status, running, wine_run_line = run(
            [wine_run, build, program] + arguments + ['--gtest_output=xml:' + windows_path(result_file)])
        passed, text = judge(os.path.basename(program), status, running, wine_run_line, read_results(result_file))
    sys.stdout.write('verdict: %s: %s\n' % ('passed' if passed else 'FAILED', text))
    return 0 if passed else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
