#!/usr/bin/env python3
"""The mutation generator of scripts/mutate: each rule changes exactly the
place it names and nothing else, leaves comments, strings and preprocessor
lines alone, and the list of equivalent mutants names mutants the rules make."""
import importlib.machinery
import importlib.util
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
loader = importlib.machinery.SourceFileLoader("mutate", os.path.join(ROOT, "scripts", "mutate"))
spec = importlib.util.spec_from_loader("mutate", loader)
mutate = importlib.util.module_from_spec(spec)
loader.exec_module(mutate)


def mutated(source, rule):
    """The texts of every mutant of the rule, in order."""
    return [m.apply(source) for m in mutate.mutants_of_text("room/x.c", source) if m.rule == rule]


# (rule, source, every mutant's text): the whole text, so that a change
# anywhere else than the named place shows.
CASES = [
    ("relational", "int f(int a) { return a < 1 && a >= 0 || a != 2; }",
     ["int f(int a) { return a <= 1 && a >= 0 || a != 2; }",
      "int f(int a) { return a < 1 && a > 0 || a != 2; }",
      "int f(int a) { return a < 1 && a >= 0 || a == 2; }"]),
    ("relational", "x = a > b; y = a <= b; z = a == b;",
     ["x = a >= b; y = a <= b; z = a == b;",
      "x = a > b; y = a < b; z = a == b;",
      "x = a > b; y = a <= b; z = a != b;"]),
    # template brackets and #include <...> are no comparisons
    ("relational", "#include <a.h>\nvoid g() { Append<Size>(m, \"<\"); }", []),
    ("arithmetic", "x = a + b - c * d / e % f;",
     ["x = a - b - c * d / e % f;", "x = a + b + c * d / e % f;", "x = a + b - c / d / e % f;",
      "x = a + b - c * d * e % f;", "x = a + b - c * d / e * f;"]),
    # unary minus, a dereference, a pointer declarator and -> are not binary operators
    ("arithmetic", "char* p = -1; int *q = *r; s->t = &u;", []),
    ("logical", "if (a && b || c) g();", ["if (a || b || c) g();", "if (a && b && c) g();"]),
    ("bitwise", "x = a & b | c ^ d << 1 >> 2;",
     ["x = a | b | c ^ d << 1 >> 2;", "x = a & b & c ^ d << 1 >> 2;", "x = a & b | c & d << 1 >> 2;",
      "x = a & b | c ^ d >> 1 >> 2;", "x = a & b | c ^ d << 1 << 2;"]),
    ("bitwise", "f(&x); g(a&&b);", []),
    ("compound", "a += 1; b -= 2; c |= 4; d &= 8; e <<= 1;",
     ["a -= 1; b -= 2; c |= 4; d &= 8; e <<= 1;", "a += 1; b += 2; c |= 4; d &= 8; e <<= 1;",
      "a += 1; b -= 2; c &= 4; d &= 8; e <<= 1;", "a += 1; b -= 2; c |= 4; d |= 8; e <<= 1;",
      "a += 1; b -= 2; c |= 4; d &= 8; e >>= 1;"]),
    ("increment", "for (i = 0; i < n; i++) *p-- = 0;",
     ["for (i = 0; i < n; i--) *p-- = 0;", "for (i = 0; i < n; i++) *p++ = 0;"]),
    ("constant", "x = 0; y = 41u; z = 0x7F; w = 0.5; v = 017;",
     ["x = 1; y = 41u; z = 0x7F; w = 0.5; v = 017;", "x = 0; y = 42u; z = 0x7F; w = 0.5; v = 017;",
      "x = 0; y = 41u; z = 0x80; w = 0.5; v = 017;", "x = 0; y = 41u; z = 0x7F; w = 1.5; v = 017;",
      "x = 0; y = 41u; z = 0x7F; w = 0.5; v = 020;"]),
    # numbers in comments, strings, characters, preprocessor lines and static_assert stay
    ("constant", "#define N 4\n/* 5 */ s = \"6\"; c = '7'; // 8\nstatic_assert(sizeof x == 9, \"x\");", []),
    ("name", "c = GetRValue(v); L = LUA_GLOBALSINDEX; b = true; lua_settable(L, -3);",
     ["c = GetGValue(v); L = LUA_GLOBALSINDEX; b = true; lua_settable(L, -3);",
      "c = GetRValue(v); L = LUA_REGISTRYINDEX; b = true; lua_settable(L, -3);",
      "c = GetRValue(v); L = LUA_GLOBALSINDEX; b = false; lua_settable(L, -3);",
      "c = GetRValue(v); L = LUA_GLOBALSINDEX; b = true; lua_rawset(L, -3);"]),
    ("name", "x = GetBValue(v); y = StyleStrikeOut;",
     ["x = GetRValue(v); y = StyleStrikeOut;", "x = GetBValue(v); y = StyleBold;"]),
    ("negate", "if (a < b) f(); while (g(x)) h();",
     ["if (!(a < b)) f(); while (g(x)) h();", "if (a < b) f(); while (!(g(x))) h();"]),
    ("negate", "for (;;) { switch (x) {} }", []),
    ("delete", "void f() { g(1); x = 2; if (y) z++; else w(); int k = 3; return; }",
     ["void f() { ; x = 2; if (y) z++; else w(); int k = 3; return; }",
      "void f() { g(1); ; if (y) z++; else w(); int k = 3; return; }",
      "void f() { g(1); x = 2; if (y) ; else w(); int k = 3; return; }",
      "void f() { g(1); x = 2; if (y) z++; else ; int k = 3; return; }"]),
    # declarations (with a pointer too), labels' statements, casts to void
    ("delete", "void f() { T *p = q(); size_t n = m(); switch (a) { case 1: s(); break; default: (void)t(); } }",
     ["void f() { T *p = q(); size_t n = m(); switch (a) { case 1: ; break; default: (void)t(); } }",
      "void f() { T *p = q(); size_t n = m(); switch (a) { case 1: s(); break; default: ; } }"]),
    # a ternary's colon is no label
    ("delete", "void f() { x = a ? g() : h(); }", ["void f() { ; }"]),
    ("swap-arguments", "r = f(a, b + 1, c); g(L, x);",
     ["r = f(b + 1, a, c); g(L, x);", "r = f(a, c, b + 1); g(L, x);"]),
    # definitions and declarations of functions, and equal arguments, are left
    ("swap-arguments", "static int f(int a, int b);\nTValue *g(T *a, T *b) { return h(x, x); }", []),
]


class RulesChangeExactlyTheirPlace(unittest.TestCase):
    def test_cases(self):
        for rule, source, expected in CASES:
            with self.subTest(rule=rule, source=source):
                self.assertEqual(mutated(source, rule), expected)

    def test_every_rule_has_cases(self):
        named = {rule for rule, _ in mutate.RULES}
        self.assertEqual(named, {rule for rule, _, texts in CASES if texts})

    def test_a_mutant_names_its_place(self):
        source = "int f(int a)\n{\n    return a <= 10;\n}\n"
        found = {(m.rule, m.original, m.replacement): m for m in mutate.mutants_of_text("room/x.c", source)}
        m = found[("relational", "<=", "<")]
        self.assertEqual((m.place(), m.line_text), ("room/x.c:3:14", "return a <= 10;"))
        self.assertEqual(found[("constant", "10", "11")].place(), "room/x.c:3:17")

    def test_the_same_change_twice_on_one_line_is_numbered(self):
        source = "a = b + c + d;\n"
        keys = [m.key() for m in mutate.mutants_of_text("room/x.c", source) if m.rule == "arithmetic"]
        self.assertEqual([k[4] for k in keys], [1, 2])


class EquivalentsList(unittest.TestCase):
    def test_entries_are_read_with_their_reasons(self):
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# comment\nfile: room/x.c\nline: a = b + c + d;\nchange: + -> -\nnth: 2\n"
                    "why: c and d are zero here\n\nfile: room/y.c\nline: x;\nchange: 1 -> 2\nwhy: w\n")
        entries = mutate.read_equivalents(f.name)
        os.unlink(f.name)
        self.assertEqual(entries, {("room/x.c", "a = b + c + d;", "+", "-", 2): "c and d are zero here",
                                   ("room/y.c", "x;", "1", "2", 1): "w"})

    def test_an_entry_without_a_reason_is_refused(self):
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("file: room/x.c\nline: x;\nchange: 1 -> 2\n")
        with self.assertRaises(ValueError):
            mutate.read_equivalents(f.name)
        os.unlink(f.name)

    def test_a_stale_entry_is_named_with_its_cause(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "room"))
            source = "int f(int a, int b)\n{\n    return a + b * 2;\n}\n"
            with open(os.path.join(root, "room", "x.c"), "w") as f:
                f.write(source)
            made = mutate.mutants_of_text("room/x.c", source)
            cases = [
                # the line was edited by hand: + became -
                (("room/x.c", "return a - b * 2;", "-", "+", 1),
                 "its line changed: no line of room/x.c reads so any more; the closest, line 3, "
                 "reads `return a + b * 2;`"),
                (("room/x.c", "return a + b * 2;", "+", "*", 1),
                 "its line is there (room/x.c:3), but no rule makes `+ -> *` of it any more"),
                (("room/x.c", "return a + b * 2;", "+", "-", 2),
                 "its line is there (room/x.c:3), but the change fits 1 time on lines that read so, not an nth 2"),
                (("room/y.c", "x;", "1", "2", 1), "room/y.c is no file of today's code"),
            ]
            for key, why in cases:
                with self.subTest(key=key):
                    self.assertEqual(mutate.why_stale(key, made, root), why)
            self.assertEqual(mutate.stale_equivalents({key: "w" for key, _ in cases}, made),
                             sorted(key for key, _ in cases))
            self.assertEqual(mutate.describe_stale([cases[0][0]], made, {cases[0][0]: 12}, root),
                             ["tests/mutation/equivalent.txt:12: room/x.c `return a - b * 2;` `- -> +`: " + cases[0][1]])

    def test_entries_know_their_place_in_the_list(self):
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# comment\n\n# about the next\nfile: room/x.c\nline: x;\nchange: 1 -> 2\nwhy: w\n\n\n"
                    "file: room/y.c\nline: y;\nchange: 3 -> 4\nnth: 2\nwhy: v\n")
        places = {}
        mutate.read_equivalents(f.name, places)
        os.unlink(f.name)
        self.assertEqual(places, {("room/x.c", "x;", "1", "2", 1): 4, ("room/y.c", "y;", "3", "4", 2): 10})

    def test_the_projects_list_names_only_mutants_of_today(self):
        places = {}
        entries = mutate.read_equivalents(os.path.join(ROOT, mutate.EQUIVALENTS), places)
        made = mutate.all_mutants(mutate.room_files(mutate.ROOMS))
        stale = mutate.stale_equivalents(entries, made)
        if stale:
            self.fail("%d entr%s of %s name%s no mutant of today's code (edit the entry to the line as it "
                      "reads now, or remove it when the mutant is gone; a fault planted by hand on such a line "
                      "fails this test too, so count planted faults with scripts/mutate --planted):\n%s" % (
                          len(stale), "y" if len(stale) == 1 else "ies", mutate.EQUIVALENTS,
                          "s" if len(stale) == 1 else "", "\n".join(mutate.describe_stale(stale, made, places))))


class TestsLeftOut(unittest.TestCase):
    def test_the_harness_tests_left_out_are_tests_of_the_suite(self):
        defined = set()
        for folder, _, files in os.walk(os.path.join(ROOT, "tests")):
            if "CMakeLists.txt" in files:
                with open(os.path.join(folder, "CMakeLists.txt")) as f:
                    defined |= set(re.findall(r"add_test\(NAME (\S+)", f.read()))
        self.assertTrue(defined)
        for name in mutate.HARNESS_TEST_NAMES:
            self.assertIn(name, defined)


class PlantedFault(unittest.TestCase):
    """A fault planted by hand is tested as a mutant is: from HEAD's text,
    its room's tests first, then the rest without the tool's own test."""

    def test_the_working_trees_change_to_the_rooms_is_the_fault(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            def git(*arguments):
                subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *arguments], cwd=root,
                               check=True, stdout=subprocess.DEVNULL)
            os.makedirs(os.path.join(root, "script"))
            os.makedirs(os.path.join(root, "tests"))
            head = "int f(int a)\n{\n    return a + 1;\n}\n"
            for path, text in (("script/x.cpp", head), ("tests/t.cpp", "x\n"), ("script/y.cpp", "y\n")):
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            git("init", "-q")
            git("add", ".")
            git("commit", "-q", "-m", "x")
            planted = head.replace("a + 1", "a - 1")
            for path, text in (("script/x.cpp", planted), ("tests/t.cpp", "changed\n")):
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            changes = mutate.planted_changes(root)
        self.assertEqual(changes, [("script/x.cpp", head, planted)])
        fault = mutate.Planted(changes)
        self.assertEqual((fault.place(), fault.line_text, fault.change(), fault.room_tests()),
                         ("script/x.cpp:3:1", "return a - 1;", "by hand: return a + 1; -> return a - 1;",
                          mutate.room_tests("script")))
        self.assertEqual(fault.edits(lambda path: head), [("script/x.cpp", planted)])

    def test_the_workers_copy_starts_from_heads_text_and_lists_its_files(self):
        import tempfile
        import types
        with tempfile.TemporaryDirectory() as source, tempfile.TemporaryDirectory() as out:
            for path, text in (("script/x.cpp", "planted\n"), ("README", "r\n")):
                os.makedirs(os.path.dirname(os.path.join(source, path)), exist_ok=True)
                with open(os.path.join(source, path), "w") as f:
                    f.write(text)
            saved, mutate.SOURCE = mutate.SOURCE, source
            try:
                worker = mutate.Worker(1, types.SimpleNamespace(out=out), ["script/x.cpp", "README"],
                                       {"script/x.cpp": "head\n"})
                worker.copy_tree()
            finally:
                mutate.SOURCE = saved
            copied = {}
            for path in ("script/x.cpp", "README"):
                with open(os.path.join(worker.src, path)) as f:
                    copied[path] = f.read()
            # A file the build leaves in the copy is no file of the tree.
            os.makedirs(os.path.join(worker.src, "build"))
            open(os.path.join(worker.src, "build", "left.h"), "w").close()
            listed = subprocess.run(["git", "ls-files"], cwd=worker.src, check=True, stdout=subprocess.PIPE,
                                    text=True).stdout.split()
        self.assertEqual(copied, {"script/x.cpp": "head\n", "README": "r\n"})
        self.assertEqual(listed, ["README", "script/x.cpp"], "git lists the copy's tracked files")

    def test_it_runs_as_a_mutant_without_the_tools_test(self):
        # Nor the harness's tests, which build none of the rooms' code.
        import tempfile
        import types

        class Recording(mutate.Worker):
            """Builds nothing: records what each step sees, and fails the tests asked to."""
            def compile(self, targets=()):
                with open(os.path.join(self.src, "script", "x.cpp")) as f:
                    self.seen.append(("compile", f.read()))
                return True

            def tests(self, *selection, jobs=None):
                self.seen.append(selection)
                self.last_failed = ["some_test"] if len(self.seen) == self.failing else []
                return len(self.seen) != self.failing

        head, planted = "a + 1;\n", "a - 1;\n"
        for failing, status, by_room in ((2, "killed", True), (4, "killed", False), (0, "survived", None)):
            with self.subTest(failing=failing), tempfile.TemporaryDirectory() as out:
                options = types.SimpleNamespace(out=out, room_only=False, jobs=1, slow_jobs=1, timeout=1)
                worker = Recording(1, options, [], {"script/x.cpp": head})
                os.makedirs(os.path.join(worker.src, "script"))
                with open(os.path.join(worker.src, "script", "x.cpp"), "w") as f:
                    f.write(head)
                worker.seen, worker.failing = [], failing
                fault = mutate.Planted([("script/x.cpp", head, planted)])
                worker.try_mutant(fault, {})
                with open(os.path.join(worker.src, "script", "x.cpp")) as f:
                    self.assertEqual(f.read(), head, "HEAD's text is back")
                self.assertEqual((fault.status, fault.by_room), (status, by_room))
                room = mutate.room_tests("script")
                quick = ("-E", "|".join((mutate.SLOW_TESTS, mutate.TOOL_TESTS)))
                expected = [("compile", planted), (*room, *quick), ("compile", planted),
                            ("-LE", room[1], "-E", "|".join((mutate.SLOW_TESTS, mutate.TOOL_TESTS,
                                                              mutate.HARNESS_TESTS))),
                            ("-R", mutate.SLOW_TESTS)]
                self.assertEqual(worker.seen, expected[:failing or len(expected)])


if __name__ == "__main__":
    unittest.main(verbosity=1)
