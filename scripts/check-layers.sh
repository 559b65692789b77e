#!/usr/bin/env bash
# Fails when a folder's code includes a folder listed after it in the root CMakeLists' library
# list: the libraries then form a ladder, each using only those below it.
set -euo pipefail
cd "$(dirname "$0")/.."
list=$(sed -n '/^foreach(dir platform/,/)$/p' CMakeLists.txt | sed 's/foreach(dir//; s/)//' | tr -s ' \n' ' ')
[ -n "$list" ] || { echo "check-layers: no library list in CMakeLists.txt" >&2; exit 1; }
# zerivbase is panodata/ and algorithms/ together.
folders=()
for entry in $list; do
  if [ "$entry" = zerivbase ]; then folders+=("panodata algorithms"); else folders+=("$entry"); fi
done
status=0
n=${#folders[@]}
for ((i = 0; i < n; i++)); do
  later=()
  for ((j = i + 1; j < n; j++)); do later+=(${folders[j]}); done
  [ ${#later[@]} -gt 0 ] || continue
  pattern=$(printf '%s|' "${later[@]}"); pattern=${pattern%|}
  for dir in ${folders[i]}; do
    [ -d "$dir" ] || continue
    if hits=$(git grep -n -E "#include \"($pattern)/" -- "$dir/*.h" "$dir/*.cpp"); then
      echo "$dir includes a folder listed after it:" >&2
      echo "$hits" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "check-layers: every folder includes only folders before it"
exit $status
