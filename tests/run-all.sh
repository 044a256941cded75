#!/usr/bin/env bash
# Builds the project twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build folders of its own, build-tests/ and
# build-tests-sanitize/ (a build/ of yours is left alone), runs the whole test
# suite in both, and ends with the tests that were skipped and why.
# Warnings are errors when CI=true.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # JOBS=n to take fewer processors
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# The skipped tests of one ctest run, from its JUnit report: the name and the
# reason (a GTEST_SKIP message, else ctest's own).
list_skipped() {
  python3 - "$1" "$2" <<'PY'
import re, sys, xml.etree.ElementTree as ET
label, report = sys.argv[1], sys.argv[2]
for case in ET.parse(report).getroot().iter("testcase"):
    skipped = case.find("skipped")
    if skipped is None:
        continue
    output = case.findtext("system-out") or ""
    match = re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    reason = match.group(1).strip() if match and match.group(1).strip() else skipped.get("message", "")
    print(f"  {label}: {case.get('name')}: {reason}")
PY
}

run_suite() {
  local label=$1 dir=$2
  shift 2
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --output-junit "$PWD/$dir/ctest-report.xml" "$@" || status=1
}

status=0
echo "== normal build (build-tests)"
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELTO_WERROR=$werror >/dev/null
cmake --build build-tests -j"$jobs"
run_suite normal build-tests

echo "== sanitizer build, address and undefined (build-tests-sanitize)"
cmake -S . -B build-tests-sanitize -DCMAKE_BUILD_TYPE=Debug -DQELTO_SANITIZE=ON -DQELTO_WERROR=$werror >/dev/null
cmake --build build-tests-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_suite sanitizer build-tests-sanitize

echo "== skipped tests"
skipped=$( (list_skipped normal build-tests/ctest-report.xml; list_skipped sanitizer build-tests-sanitize/ctest-report.xml) || true)
if [ -n "$skipped" ]; then echo "$skipped"; else echo "  none"; fi
exit $status
