#!/usr/bin/env bash
# Cross-builds hanswap.exe with mingw-w64, packs and checks the zip for
# Windows users (cpack -G ZIP), and runs the end-to-end tests against it
# under wine: the portable part of the end-to-end suites and the Windows
# expectations of tests/win32_e2e_test.cpp. Installs mingw-w64 and wine with
# apt-get when they are missing.
#
#   bash tests/run_wine_tests.sh
#
# HANSWAP_WIN_BUILD (default build-win) is the cross build, HANSWAP_WINTEST_BUILD
# (default build-wintest) the Linux build of the test programs, which also
# holds the wine prefix, so that later runs skip its creation. HANSWAP_WERROR=ON
# (CI sets it) makes compiler warnings errors in both.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
cross_build=$(realpath -m "${HANSWAP_WIN_BUILD:-build-win}")
test_build=$(realpath -m "${HANSWAP_WINTEST_BUILD:-build-wintest}")
jobs=$(nproc)

# ---- Tools ----
bash tools/install_deps.sh
packages=()
command -v x86_64-w64-mingw32-g++ >/dev/null || packages+=(g++-mingw-w64-x86-64)
{ command -v wine >/dev/null && command -v wineserver >/dev/null; } || packages+=(wine wine64)
if [ ${#packages[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
fi

# ---- Builds ----
cmake -S "$source_dir" -B "$cross_build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  -DHANSWAP_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$cross_build" -j "$jobs"
cmake -S "$source_dir" -B "$test_build" -DCMAKE_BUILD_TYPE=Release \
  -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$test_build" -j "$jobs" --target \
  cli_test console_test tables_e2e_test hz_e2e_test detect_e2e_test hostile_test win32_e2e_test

# ---- The zip for Windows users: the program, the licence and the guide ----
(cd "$cross_build" && cpack -G ZIP >/dev/null)
python3 - "$cross_build" <<'CHECK'
import sys, zipfile
build = sys.argv[1]
version = open(build + "/CPackConfig.cmake").read().split('set(CPACK_PACKAGE_VERSION "')[1].split('"')[0]
top = "hanswap-%s-win64" % version
with zipfile.ZipFile("%s/%s.zip" % (build, top)) as archive:
    names = sorted(archive.namelist())
    expected = sorted(top + "/" + name for name in ("hanswap.exe", "LICENSE.txt", "guide.txt"))
    assert names == expected, names
    for name in ("LICENSE.txt", "guide.txt"):
        text = archive.read(top + "/" + name)
        assert text.count(b"\n") > 0 and text.count(b"\n") == text.count(b"\r\n"), name + ": not CR LF"
    print("%s.zip: %s" % (top, ", ".join(n[len(top) + 1:] for n in names)))
CHECK

# ---- Wine: one server for every run, a prefix of our own ----
export WINEPREFIX="$test_build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
mkdir -p "$WINEPREFIX"
wineserver -p || true  # one may be running for this prefix already
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the wine prefix $WINEPREFIX"
  wineboot -i >"$test_build/wineboot.log" 2>&1
fi

# ---- Tests ----
# The suites and the tests in them whose expectations hold on Windows too:
# not those that need a FIFO, /dev/full or /proc as a POSIX path, a run as
# another user, or a path longer than Windows allows.
cli_portable='Arguments.*:Search.NoMatchIsReportedAndCreatesNothing:Convert.*:Skip.*:Names.*'
cli_portable+=':Places.SingleOutput*'
cli_portable+=':Failures.ReadOnlyOutputIsLeftUntouched:Failures.OutputThatIsTheInputIsNeverWritten'
suites=(
  "cli_test $cli_portable"
  "console_test ConsoleProgram.LogOfBothStreamsKeepsTheOrder"
  "tables_e2e_test *"
  "hz_e2e_test *"
  "detect_e2e_test *"
  "hostile_test Hostile.BinaryFilesInEveryConversion:Hostile.FileBeyondFourGibibytes:Hostile.LineOfManyMegabytes:Hostile.CtrlZAsTheFirstByte"
  "win32_e2e_test *"
)

export HANSWAP_RUNNER=wine
export HANSWAP_BINARY_UNDER_TEST="$cross_build/hanswap.exe"
passed=0
failed=0
log="$test_build/wine_tests.log"
: >"$log"
for suite in "${suites[@]}"; do
  program=${suite%% *}
  filter=${suite#* }
  set +e
  timeout 900 "$test_build/tests/$program" --gtest_filter="$filter" --gtest_brief=1 >"$test_build/$program.wine.log" 2>&1
  status=$?
  set -e
  cat "$test_build/$program.wine.log" >>"$log"
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$test_build/$program.wine.log")
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$test_build/$program.wine.log")
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi  # a crash or a time-out
  echo "$program under wine: $ok passed, $bad failed"
  [ "$bad" -eq 0 ] || grep -v '^\[ *\(RUN\|OK\) ' "$test_build/$program.wine.log" || true
  passed=$((passed + ok))
  failed=$((failed + bad))
done
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
