#!/usr/bin/env bash
# Makes sure the tools and libraries that build and test Vorlex are present.
# As root it installs what is missing with apt-get; otherwise it names the packages.
# Usage: deps.sh [build|test]: what building vorlex needs, or (the default) what the
# whole test suite needs.
set -euo pipefail
what="${1:-test}"

missing=()
need_cmd() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { [ -e "$1" ] || missing+=("$2"); }

need_cmd cmake cmake
need_cmd ninja ninja-build
need_cmd g++ g++
if [ "$what" = test ]; then
  need_cmd python3 python3
  need_file /usr/include/gtest/gtest.h libgtest-dev
  need_file /usr/include/xxhash.h libxxhash-dev
  need_cmd setpriv util-linux
  # Signals sent at chosen system calls, and the ACLs of replaced files.
  need_cmd strace strace
  need_cmd setfacl acl
  need_cmd valgrind valgrind
  need_file /usr/include/benchmark/benchmark.h libbenchmark-dev
  need_cmd clang++ clang
  # The checkers of the lint leg.
  need_cmd clang-tidy clang-tidy
  need_cmd run-clang-tidy clang-tidy
  need_cmd clang-format clang-format
  need_cmd shellcheck shellcheck
  # The Windows build: the cross compiler, GoogleTest's sources, Wine to run the tests,
  # and a PE reader for the version resource.
  need_cmd x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  need_file /usr/src/googletest/CMakeLists.txt googletest
  need_cmd wine wine
  need_file /usr/lib/wine/wine64 wine64
  need_cmd exiftool libimage-exiftool-perl
  # The library's reference and its check for undocumented declarations.
  need_cmd doxygen doxygen
  # The Debian package's checks: lintian, the changelog's parser, the manual page reader.
  need_cmd lintian lintian
  need_cmd dpkg-parsechangelog dpkg-dev
  need_cmd man man-db
  # Mono's MSBuild, for the README's MSBuild recipes.
  need_cmd xbuild mono-xbuild
  need_cmd flock util-linux
  # A file system whose reads fail, for the damaged-disk test.
  need_file /usr/lib/python3/dist-packages/fusepy.py python3-fusepy
  # libFuzzer's run-time, for the fuzz targets.
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
    missing+=(libclang-rt-14-dev)
fi

# The locales that the Windows build's tests run Wine under: Western, Central European,
# Cyrillic and Vietnamese systems (Windows-1252, -1250, -1251 and -1258).
locales=(fr_FR pl_PL ru_RU vi_VN)
missing_locales() {
  local name
  for name in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "$name.utf-\?8" || echo "$name"
  done
}
if [ "$what" = test ] && [ -n "$(missing_locales)" ]; then
  need_file /usr/share/i18n/locales/pl_PL locales
fi

make_locales() {
  [ "$what" = test ] || return 0
  local name
  for name in $(missing_locales); do
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i "$name" -f UTF-8 "$name.UTF-8"
    else
      echo "Missing locale $name.UTF-8: make it with: sudo localedef -i $name -f UTF-8 $name.UTF-8" >&2
      return 1
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  make_locales
  exit 0
fi

echo "Missing packages: ${missing[*]}" >&2
echo "Install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
