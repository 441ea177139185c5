#!/usr/bin/env python3
"""A checking build's compiler command lines (its compile_commands.json):
every C and C++ file but the checks' own reports is compiled with the undefined-behaviour checks in trap
mode, the stack protector and fortified calls; the Lua library's files,
lua50/'s or a release folder's, also with Lua's checks forced in from the
command line; and each check below is in force where the last word on it
says so, which must be on for every file but these of a release folder:
bounds-strict off for all of them (their closures end in a one-element
array that holds every upvalue), and the checks that RELEASE_FILES_WITHOUT
names off for those files alone (cmake/Checking.cmake says why).

    check_checking_flags.py BUILD_DIR LUA_DIR RELEASE(0|1)
"""
import json
import os
import shlex
import sys


# The checks whose last word is read: bounds-strict, which
# -fsanitize=undefined leaves off, and the ones it turns on that a release
# file may be compiled without.
CHECKS = ("bounds-strict", "null", "alignment", "nonnull-attribute")
IN_UNDEFINED = ("null", "alignment", "nonnull-attribute")
# A release folder's files compiled without some checks, by their path in it.
RELEASE_FILES_WITHOUT = {
    "src/ltable.c": ("null", "alignment"),
    "src/lfunc.c": ("null",),
    "src/lstring.c": ("nonnull-attribute",),
}


def check_on(words, check):
    """Whether the last of GCC's words on the check turns it on."""
    state = False
    for w in words:
        for prefix, on in (("-fsanitize=", True), ("-fno-sanitize=", False)):
            if w.startswith(prefix):
                names = w[len(prefix):].split(",")
                if check in names or (check in IN_UNDEFINED and "undefined" in names):
                    state = on
    return state


def wanted_off(source, lua_dir, release):
    """The checks the file must be compiled without."""
    if not (release and source.startswith(lua_dir)):
        return ()
    return ("bounds-strict",) + RELEASE_FILES_WITHOUT.get(source[len(lua_dir):], ())


def faults(entries, lua_dir, release):
    found = []
    lua_dir = os.path.realpath(lua_dir) + os.sep
    for e in entries:
        source = os.path.realpath(os.path.join(e["directory"], e["file"]))
        # the checks' own reports are compiled without them
        if not source.endswith((".c", ".cpp")) or "/cmake/checking/" in source:
            continue
        words = shlex.split(e["command"]) if "command" in e else e["arguments"]
        in_lua = source.startswith(lua_dir)
        for needed in ("-fsanitize=undefined", "-fsanitize-undefined-trap-on-error",
                       "-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"):
            if needed not in words:
                found.append("%s: no %s" % (source, needed))
        forced = [words[i + 1] for i, w in enumerate(words[:-1]) if w == "-include"]
        if in_lua and not any(f.endswith("lua_checks.h") for f in forced):
            found.append("%s: Lua's checks not forced in (-include lua_checks.h)" % source)
        off = wanted_off(source, lua_dir, release)
        for check in CHECKS:
            if check_on(words, check) != (check not in off):
                found.append("%s: %s %s, must be %s" % (source, check, *(("on", "off") if check in off else ("off", "on"))))
    return found


def main():
    build, lua_dir, release = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    lua_files = [e for e in entries if os.path.realpath(os.path.join(e["directory"], e["file"]))
                 .startswith(os.path.realpath(lua_dir) + os.sep)]
    if not lua_files:
        print("no file of %s in %s/compile_commands.json" % (lua_dir, build))
        return 1
    found = faults(entries, lua_dir, release)
    for line in found:
        print(line)
    print("%d files, %d of the Lua library: %s" % (len(entries), len(lua_files), "FAILED" if found else "as they must be"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
