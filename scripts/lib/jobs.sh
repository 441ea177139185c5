# shellcheck shell=bash
# How many jobs run at once, for every script and for the builds that tests
# make (sourced):
#
#   parallel_jobs           the number of processors
#   parallel_share COUNT    one of COUNT equal parts of that (rounded up), for
#                           each of COUNT builds or runs that go side by side
#
# One figure for all: a build, ctest and clang-tidy each keep every
# processor busy, and a check that starts several builds at once splits the
# processors between them instead of asking for more.
parallel_jobs() {
  nproc
}

parallel_share() {
  local processors
  processors=$(parallel_jobs)
  echo $(((processors + $1 - 1) / $1))
}
