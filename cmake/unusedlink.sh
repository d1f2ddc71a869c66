#!/bin/sh
# Linker launcher of tobrix_unusedcheck (cmake/unusedcode.cmake):
#   unusedlink.sh LIST LINK-COMMAND...
# runs the link, which names every section it collects as unused, and writes
# to LIST the functions of our objects among them, one demangled name a line.
# Only strong definitions count: an inline or template function is emitted
# weak wherever it is used and says nothing about our own code. Nor do the
# standard library's and Qt's templates that an unused function of ours
# instantiated with a type of its own (they are local, so strong): the
# function itself is listed; nor the library's own helpers of reserved
# names.
set -eu
list=$1
shift
said=$list.linker
"$@" 2>"$said" || { cat "$said" >&2; exit 1; }
objects=
for arg in "$@"; do
  case $arg in
    *.o) objects="$objects $arg" ;;
    @*) objects="$objects $(tr ' ' '\n' <"${arg#@}" | grep '\.o$' | tr '\n' ' ')" ;;
  esac
done
# shellcheck disable=SC2086
nm --defined-only $objects | awk '$2 == "T" || $2 == "t" { print $3 }' |
  grep -Ev '^(__|_ZL[0-9]+__|_ZN?K?St|_ZN?K?9__gnu_cxx|_ZN?K?9QtPrivate)' | sort -u >"$list.strong"
sed -n "s/.*removing unused section '\.text\.\([^']*\)'.*/\1/p" "$said" | sort -u >"$list.removed"
comm -12 "$list.strong" "$list.removed" | c++filt | sort >"$list"
rm -f "$list.strong" "$list.removed"
