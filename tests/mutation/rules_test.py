#!/usr/bin/env python3
"""The mutation generator of scripts/mutate: each rule changes exactly the
place it names and nothing else, leaves comments, strings and preprocessor
lines alone, and the list of equivalent mutants names mutants the rules make."""
import importlib.machinery
import importlib.util
import os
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

    def test_the_projects_list_names_only_mutants_of_today(self):
        entries = mutate.read_equivalents(os.path.join(ROOT, mutate.EQUIVALENTS))
        made = mutate.all_mutants(mutate.room_files(mutate.ROOMS))
        self.assertEqual(mutate.stale_equivalents(entries, made), [])


if __name__ == "__main__":
    unittest.main(verbosity=1)
