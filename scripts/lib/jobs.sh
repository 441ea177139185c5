# shellcheck shell=bash
# How many jobs run at once, for every script and for the builds that tests
# make (sourced):
#
#   parallel_jobs [SHARE]   the number of processors; with SHARE, one of
#                           SHARE equal parts of it (rounded up), for one of
#                           SHARE builds or runs that go side by side
#
# One figure for all: a build, ctest and clang-tidy each keep every
# processor busy, and a check that starts several builds at once splits the
# processors between them instead of asking for more.
parallel_jobs() {
  local share=${1:-1} processors
  processors=$(nproc)
  echo $(((processors + share - 1) / share))
}
