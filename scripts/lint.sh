#!/usr/bin/env bash
# The checkers, each with the project's own configuration; fails on the first finding.
#   clang-tidy    .clang-tidy over lib/ and app/: every source of the native build, and
#                 the Windows build's own platform files and program (parsed for
#                 mingw-w64 with its own C++ headers)
#   clang-format  .clang-format over every C++ file in git
#   ShellCheck    every shell script in scripts/ and cmake/
# Usage: lint.sh [BUILD_DIR]   (compile databases go to BUILD_DIR, build/lint by default)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/lint}"
jobs="$(nproc)"

echo "-- shellcheck"
shellcheck scripts/*.sh cmake/*.sh

echo "-- clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Only the compile database is needed: configuring writes it, and the headers that the
# sources include from the build (BuildInfo.h).
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF \
        -DVORLEX_BUILD_EXAMPLES=OFF "${@:2}" >/dev/null
}

echo "-- clang-tidy, native build"
configure "$out/native"
run-clang-tidy -quiet -j "$jobs" -p "$out/native" '/(lib|app)/' >"$out/native-tidy.txt" 2>&1 ||
  { grep -E "(warning|error):" "$out/native-tidy.txt" || cat "$out/native-tidy.txt"; exit 1; }

echo "-- clang-tidy, Windows build"
configure "$out/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# clang knows the target but not where Debian keeps mingw-w64's C++ headers: the cross
# compiler says, and its own intrinsics headers stay clang's.
cross_includes=()
while read -r dir; do
  cross_includes+=("-extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
         sed -n '/search starts here/,/End of search/p' | grep -E '/include/c\+\+|mingw32/include$' | sed 's/^ *//')
# The sources that differ by system: the shared ones were checked above, with the same code.
run-clang-tidy -quiet -j "$jobs" -p "$out/windows" -extra-arg=--target=x86_64-w64-mingw32 "${cross_includes[@]}" \
  '/lib/platform/.*Windows.*\.cpp$|/app/' >"$out/windows-tidy.txt" 2>&1 ||
  { grep -E "(warning|error):" "$out/windows-tidy.txt" || cat "$out/windows-tidy.txt"; exit 1; }
echo "-- bench/ablate.py: every plain form still applies"
python3 bench/ablate.py --check

echo "-- no findings"
