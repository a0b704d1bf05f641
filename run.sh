#!/usr/bin/env bash
# Build, test, demo and benchmark driver.
#   ./run.sh setup   install what a fresh Debian 12 machine lacks
#   ./run.sh test    setup, build, run every test; again under ASan+UBSan; bounded fuzz runs (the default)
#   ./run.sh demo    setup, build, run the main job on the bundled sample map
#   ./run.sh bench   setup, build in Release, run the benchmarks
#   ./run.sh fuzz    setup, build the fuzz targets with clang, run them FUZZ_SECONDS (60) each side by side
# The Python interpreter is /usr/bin/python3 unless PYTHON names another.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
PYTHON=${PYTHON:-/usr/bin/python3}
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

PACKAGES=(cmake make g++ clang-14 libclang-rt-14-dev clang-format-14 libgtest-dev libgmock-dev libbenchmark-dev
          pybind11-dev python3-dev python3-pytest)

setup() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y "${missing[@]}"
  fi
}

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DPython_EXECUTABLE="$PYTHON" "$@" >/dev/null
}

configure_build() {  # dir, extra cmake args...
  configure "$@"
  cmake --build "$1" -j "$JOBS"
}

run_ctest() {  # dir
  (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

fuzz() {
  local dir=build-fuzz
  CXX=clang++-14 cmake -S "$ROOT" -B "$dir" -DQL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$JOBS"
  local pids=() names=()
  for target in fuzz_json fuzz_archive fuzz_xxtea fuzz_sdtile fuzz_tile; do
    local work="$dir/corpus-$target"
    rm -rf "$work" && mkdir -p "$work"
    [ -d "tests/fuzz/corpus/$target" ] && cp -r "tests/fuzz/corpus/$target/." "$work/"
    if [ "$target" = fuzz_json ]; then  # the JSON test suite's parsing documents
      cp tests/data/jsontestsuite/test_parsing/* "$work/"
    fi
    if [ "$target" = fuzz_tile ]; then  # the sample map's tiles in every encoding
      for f in examples/sample_map/hd/*/*; do cp "$f" "$work/sample-$(basename "$(dirname "$f")")-$(basename "$f")"; done
    fi
    echo "fuzz: $target for ${FUZZ_SECONDS}s"
    "$dir/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$dir/$target-" "$work" >"$dir/$target.log" 2>&1 &
    pids+=($!); names+=("$target")
  done
  local failed=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz: ${names[$i]} clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
    else
      echo "fuzz: ${names[$i]} FAILED"; tail -n 40 "$dir/${names[$i]}.log"; failed=1
    fi
  done
  return $failed
}

# Fails when a C or C++ source differs from what .clang-format makes of it.
format_check() {
  local bad=()
  while IFS= read -r f; do
    clang-format-14 --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done < <(git ls-files '*.cpp' '*.h' '*.hpp')
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: these files differ from .clang-format (run: clang-format-14 -i FILE):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    return 1
  fi
  echo "format: clean"
}

# A user's strict build: examples/cpp and every header a user may include, each on its own, compile
# under -Wall -Wextra -Wpedantic -Werror with g++ and with clang.
strict_build() {
  local flags="-std=c++17 -Wall -Wextra -Wpedantic -Werror"
  mkdir -p build/strict
  local cxx h
  for cxx in g++ clang++-14; do
    # shellcheck disable=SC2086  # the flags are words
    "$cxx" $flags -I offline/Core -c examples/cpp/main.cpp -o "build/strict/example-$cxx.o"
  done
  for cxx in g++ clang++-14; do
    for h in offline/Core/*.h offline/Core/*.hpp; do echo "$cxx ${h#offline/Core/}"; done
  done | QL_STRICT=$flags xargs -P "$JOBS" -n 2 sh -c '
    printf "#include \"%s\"\n" "$2" | "$1" $QL_STRICT -I offline/Core -x c++ -fsyntax-only - ||
      { echo "strict: $2 does not compile alone with $1" >&2; exit 1; }' sh
  echo "strict: examples/cpp and every header of offline/Core compile under $flags"
}

# A program of its own links the Release library as a user's would, at a debug build's options and
# others, and prints the README's answer on the sample map. The library holds machine code: no
# user's link optimises it again.
link_example() {  # build dir
  local lib="$1/libql_core.a" exe="$1/example-linked"
  if objdump -h "$lib" | grep '\.gnu\.lto_' >/dev/null; then  # not grep -q: objdump would die of SIGPIPE
    echo "link: $lib holds link-time bytecode" >&2
    return 1
  fi
  local expected opts
  expected=$(grep -E '^(link|next:) ' README.md)
  for opts in "-O0 -g" "-O1" "-O2" "-O2 -fno-strict-aliasing"; do
    # shellcheck disable=SC2086  # the options are words
    g++ -std=c++17 $opts -Wall -Wextra -Wpedantic -Werror -I offline/Core examples/cpp/main.cpp "$lib" -o "$exe"
    if [ "$("$exe" 2>/dev/null | grep -E '^(link|next:) ')" != "$expected" ]; then
      echo "link: examples/cpp linked with $opts against $lib does not print the README's answer" >&2
      return 1
    fi
  done
  echo "link: examples/cpp linked against $lib (-O0 -g, -O1, -O2, -O2 -fno-strict-aliasing) answers as the README says"
}

test_all() {
  setup
  format_check
  strict_build
  configure_build build -DQL_WERROR=ON
  run_ctest build
  # The Release build (its programs optimised across sources at link time) gives the same answers,
  # and its library serves a program of its own however that is linked.
  configure_build build-release -DQL_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
  run_ctest build-release
  link_example build-release
  configure_build build-asan -DQL_WERROR=ON -DQL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan
  # Requests from several threads right after InitMap, under ThreadSanitizer (that test alone).
  CXX=clang++-14 configure build-tsan -DQL_TSAN=ON -DQL_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-tsan -j "$JOBS" --target test_ColdStart
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/test_ColdStart
  fuzz
  echo "all tests passed"
}

demo() {
  setup
  echo "demo: building the Python module and tileindex in build/ (about half a minute the first time on 8 cores, seconds after)"
  configure build
  # Only what the demo runs; the build's output is shown only when it fails.
  local log=build/demo-build.log
  if ! cmake --build build -j "$JOBS" --target libquilmar_python tileindex >"$log" 2>&1; then
    cat "$log" >&2
    echo "demo: the build failed (its output is above)" >&2
    exit 1
  fi
  PYTHONPATH="$ROOT/build" "$PYTHON" examples/demo.py
  echo
  for args in "116.38 39.9" "116.3 39.9" "-116.3 -39.9" "0.01999999 0.04" "10.001 20.019"; do
    printf 'tileindex %-18s -> ' "$args"; build/tileindex $args; echo
  done
}

bench() {
  setup
  configure_build build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  build-release/ql_bench "$@"
}

cmd=${1:-test}; shift || true
case "$cmd" in
  setup) setup ;;
  test) test_all ;;
  demo) demo ;;
  bench) bench "$@" ;;
  fuzz) setup; fuzz ;;
  *) echo "usage: $0 setup|test|demo|bench|fuzz" >&2; exit 2 ;;
esac
