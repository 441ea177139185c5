"""The coverage summary that scripts/coverage prints and keeps.

  coverage_summary.py COVERAGE_JSON SUMMARY DAY ROOM...

Reads gcovr's JSON report and writes SUMMARY: the lines and branches run,
per room, per file and per function, for the day DAY; the rooms' and files'
part is printed too.
"""
import json, re, subprocess, sys

source, target, day, rooms = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
files = json.load(open(source))["files"]


def percent(hit, total):
    return "%5.1f%%" % (100.0 * hit / total) if total else "    -"


def tally(lines):
    counted = [l for l in lines if not l.get("gcovr/noncode")]
    branches = [b for l in counted for b in l["branches"]]
    return (sum(1 for l in counted if l["count"] > 0), len(counted),
            sum(1 for b in branches if b["count"] > 0), len(branches))


def row(name, t, width):
    return "%-*s %5d/%-5d %s  %5d/%-5d %s" % (width, name, t[0], t[1], percent(t[0], t[1]), t[2], t[3],
                                                percent(t[2], t[3]))


report = ["Coverage of the module's code and lua50/ by the suite, %s" % day, "",
          "%-28s %-11s %6s  %-11s %6s" % ("room", "lines", "", "branches", "")]
by_file = {f["file"]: f for f in files}
for room in rooms:
    lines = [l for f in files if f["file"].startswith(room + "/") for l in f["lines"]]
    report.append(row(room + "/", tally(lines), 28))
report += ["", "%-28s %-11s %6s  %-11s %6s" % ("file", "lines", "", "branches", "")]
for name in sorted(by_file):
    report.append(row(name, tally(by_file[name]["lines"]), 28))
report += ["", "Functions (the lines from each function's first line to the next one's):", ""]
for name in sorted(by_file):
    entry = by_file[name]
    names = [re.sub(r"@[0-9]+$", "", fn["name"]) for fn in entry["functions"]]  # stdcall's @N
    readable = subprocess.run(["i686-w64-mingw32-c++filt", "-n"], input="\n".join(names), capture_output=True,
                              text=True).stdout.splitlines() if names else []
    functions = sorted((fn["lineno"], plain, fn["execution_count"])
                       for fn, plain in zip(entry["functions"], readable))
    for i, (first, function, calls) in enumerate(functions):
        last = functions[i + 1][0] if i + 1 < len(functions) else 1 << 30
        lines = [l for l in entry["lines"] if first <= l["line_number"] < last]
        label = "%s:%d %s%s" % (name, first, function, "" if calls else " (never called)")
        report.append(row(label, tally(lines), 60))
text = "\n".join(report) + "\n"
open(target, "w").write(text)
sys.stdout.write(text.split("\nFunctions")[0] + "\n")
