#!/usr/bin/env bash
# A CMake compiler launcher that runs another compiler in place of the one the build folder was
# configured with (the tests' clang, see tests/CMakeLists.txt):
#   compiler-swap.sh [cache launcher...] <compiler> -- <configured compiler> <arguments...>
# CMake writes precompiled headers in gcc's form (`-x c++-header -include cmake_pch.hxx`, users
# `-include cmake_pch.hxx`), which clang reads too. Two differences are taken care of here, when
# the header is built:
#  - clang would load an older header image lying at the output's name while writing the new one;
#  - clang's image names the files it was made from by their full path, so it is built without the
#    compiler cache (an image from another clone must never be served), and without time stamps,
#    so that rebuilding it in the same folder gives the same file and its users hit the cache.
set -euo pipefail
launcher=()
while [[ $1 != -- ]]; do
  launcher+=("$1")
  shift
done
shift 2
compiler=${launcher[-1]}

header=false
output=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    c++-header) [[ $i -gt 0 && ${args[i-1]} == -x ]] && header=true ;;
    -o) output=${args[i+1]:-} ;;
  esac
done

if $header; then
  [[ -n $output ]] && rm -f "$output"
  exec "$compiler" -Xclang -fno-pch-timestamp "$@"
fi
exec "${launcher[@]}" "$@"
