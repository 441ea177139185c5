# shellcheck shell=bash
# module_kind MODULE: prints "test" when the module's version resource has a
# SpecialBuild entry (a test build on the Lua stand-in), else "production".
# Read from Linux: the resource's strings are UTF-16. (Sourced by the checks.)
module_kind() {
  if strings -el "$1" | grep -qx SpecialBuild; then echo test; else echo production; fi
}
