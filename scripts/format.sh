#!/usr/bin/env bash
# Formats the project's C and C++ files with clang-format (.clang-format), or checks them.
#
#   scripts/format.sh              format every file of the repository
#   scripts/format.sh --check      list the files a change touches that are not formatted and
#                                  exit 1 when there are any
#
# "A change": the files that differ from FORMAT_BASE (default: origin/main when the clone has
# it), plus those not committed yet. With no base, or when HEAD is the base itself (a clean
# clone of what landed), every file: checking all of them takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}

sources() { grep -E '\.(c|cpp|h)$' | grep -v '^tests/fuzz/regressions/' || true; }

if [ "${1:-}" != --check ]; then
  git ls-files | sources | xargs -r "$clang_format" -i
  exit 0
fi

base=${FORMAT_BASE:-origin/main}
if git rev-parse -q --verify "$base^{commit}" >/dev/null &&
  [ "$(git merge-base "$base" HEAD)" != "$(git rev-parse HEAD)" ]; then
  files=$( { git diff --name-only --diff-filter=d "$(git merge-base "$base" HEAD)"; git diff --name-only --diff-filter=d; } | sort -u | sources)
else
  files=$(git ls-files | sources)
fi
bad=()
for f in $files; do
  [ -f "$f" ] || continue
  if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: these files are not formatted (scripts/format.sh fixes them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: $(echo "$files" | grep -c . || true) files checked, all formatted"
