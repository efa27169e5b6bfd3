#!/usr/bin/env bash
# Checks the C and C++ files the builds compile with clang-tidy and the repository's .clang-tidy
# files: those of the Linux build from its compilation database, and those that only the
# Windows build compiles (the *_win32.cpp files and the like) from the Windows build's
# database when that build has been configured. Each warning is printed once (a header's
# warnings come from every file that includes it); any warning or error makes the exit status 1.
#
#   scripts/lint.sh              every file both builds compile
#   scripts/lint.sh FILE...      only these (paths from the repository's root)
#
# BUILD_DIR (default build) and WIN_BUILD (default build-win) name the build folders;
# LINT_LINUX=0 or LINT_WINDOWS=0 leaves out the files of that build; LINT_JOBS (default: the
# processor count) says how many files are checked at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build}
win=${WIN_BUILD:-build-win}
jobs=${LINT_JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy-14}
run_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
start=$SECONDS

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing: configure the build first (CONTRIBUTING.md)" >&2
  exit 2
fi

# The repository's own sources in a database, one a line, relative to the root: generated
# files and whatever lies outside src, tools and tests are not ours to check. With `skip`, the
# files that database also holds are left out.
sources_of() {
  python3 - "$root" "$1" "${2:-}" <<'EOF'
import json, os, sys
root, db, skip = sys.argv[1], sys.argv[2], sys.argv[3]
def files(path):
    out = set()
    for c in json.load(open(path)):
        f = os.path.relpath(os.path.normpath(os.path.join(c["directory"], c["file"])), root)
        if f.split(os.sep)[0] in ("src", "tools", "tests"):
            out.add(f)
    return out
chosen = files(db) - (files(skip) if skip else set())
print("\n".join(sorted(chosen)))
EOF
}

# Keeps the files of stdin that were asked for (all without arguments).
wanted() {
  if [ ${#asked[@]} -eq 0 ]; then
    cat
  else
    grep -Fx -f <(printf '%s\n' "${asked[@]}") || true
  fi
}

asked=()
for f in "$@"; do
  asked+=("$(realpath -m --relative-to="$root" "$f")")
done

report=$(mktemp)
passed=$(mktemp)
trap 'rm -f "$report" "$passed" "$passed".*' EXIT

# A file whose check came out clean is not checked again while nothing it is made of changes:
# its key is the hash of clang-tidy's version, the .clang-tidy files, its compile command and
# every file its last compile read (from the compiler's dependency file beside the object).
# The keys of a clean run are kept in lint-passed in the build folder. Of the files after the
# first three arguments, prints those to check, and adds their keys to the file named by $3.
to_check() {
  python3 - "$root" "$1" "$2/lint-passed" "$3" "$("$tidy" --version)" "${@:4}" <<'EOF'
import hashlib, json, os, shlex, sys
root, db, cache, keys_out, version = sys.argv[1:6]
passed = set(open(cache).read().split()) if os.path.exists(cache) else set()
config = hashlib.sha256(version.encode())
# The sources' own .clang-tidy files: build folders (a Wine prefix there links to the whole
# file system) and hidden folders are not walked, and links are not followed.
tidy_files = []
for folder, subfolders, names in os.walk(root):
    subfolders[:] = sorted(d for d in subfolders if not d.startswith((".", "build")))
    if ".clang-tidy" in names:
        tidy_files.append(os.path.join(folder, ".clang-tidy"))
for f in sorted(tidy_files):
    config.update(f.encode() + open(f, "rb").read())
digests = {}
def digest(path):
    if path not in digests:
        try:
            digests[path] = hashlib.sha256(open(path, "rb").read()).hexdigest()
        except OSError:
            digests[path] = "missing"
    return digests[path]
commands = {}
for c in json.load(open(db)):
    commands[os.path.relpath(os.path.normpath(os.path.join(c["directory"], c["file"])), root)] = c
keys = open(keys_out, "a")
for f in sys.argv[6:]:
    c = commands[f]
    args = c["arguments"] if "arguments" in c else shlex.split(c["command"])
    key = None
    if "-o" in args:
        deps_file = os.path.join(c["directory"], args[args.index("-o") + 1] + ".d")
        if os.path.exists(deps_file):
            text = open(deps_file).read().replace("\\\n", " ")
            deps = text.split(": ", 1)[1].split() if ": " in text else []
            h = config.copy()
            h.update(" ".join(args).encode())
            for d in sorted(set(os.path.normpath(os.path.join(c["directory"], d)) for d in deps)):
                h.update(d.encode() + digest(d).encode())
            key = h.hexdigest()
    if key and key in passed:
        continue
    if key:
        keys.write(key + "\n")
    print(f)
EOF
}

# Runs clang-tidy over the files of stdin with the database in $1, then any extra arguments
# for the compiler; appends the output to the report.
check() {
  local db=$1
  shift
  local files
  mapfile -t files
  [ ${#files[@]} -gt 0 ] || return 0
  mapfile -t files < <(to_check "$db/compile_commands.json" "$db" "$passed.$(basename "$db")" "${files[@]}")
  [ ${#files[@]} -gt 0 ] || return 0
  # run-clang-tidy takes each file as a pattern over the database's absolute paths.
  local patterns=()
  for f in "${files[@]}"; do
    patterns+=("^$(printf '%s' "$root/$f" | sed 's/[.[\*^$()+?{|]/\\&/g')\$")
  done
  local extra=()
  for a in "$@"; do
    extra+=(-extra-arg="$a")
  done
  echo "lint: ${#files[@]} files of $db to check (any others came out clean before and are unchanged)"
  "$run_tidy" -clang-tidy-binary "$(command -v "$tidy")" -p "$db" -j "$jobs" -quiet \
    ${extra[@]+"${extra[@]}"} "${patterns[@]}" >>"$report" 2>&1 || true
}

if [ "${LINT_LINUX:-1}" != 0 ]; then
  sources_of "$build/compile_commands.json" | wanted | check "$build"
fi

if [ "${LINT_WINDOWS:-1}" = 0 ]; then
  :
elif [ -f "$win/compile_commands.json" ]; then
  # clang is told the cross compiler's target, and where that compiler keeps its C++ library:
  # clang looks for it under a folder named for the GCC version, and Debian names it
  # "12-posix", which clang cannot read as a version. The C headers and clang's own are found
  # without help.
  cross=$(python3 -c 'import json, shlex, sys
c = json.load(open(sys.argv[1]))[0]
print(c["arguments"][0] if "arguments" in c else shlex.split(c["command"])[0])' "$win/compile_commands.json")
  win_args=(--target="$("$cross" -dumpmachine)")
  while read -r dir; do
    win_args+=(-isystem"$dir")
  done < <("$cross" -E -x c++ -v - </dev/null 2>&1 | sed -n 's|^ \(/.*/c++.*\)$|\1|p')
  sources_of "$win/compile_commands.json" "$build/compile_commands.json" | wanted | check "$win" "${win_args[@]}"
else
  echo "lint: no $win/compile_commands.json: the files only the Windows build compiles were not checked"
fi

# clang-tidy's diagnostics, each once, with paths from the root ("a/../b" made "b"), in file
# and line order. run-clang-tidy asks for colours whatever the output is: they are taken out.
problems=$(sed 's/\x1b\[[0-9;]*m//g' "$report" | python3 -c '
import os, re, sys
seen = set()
for line in sys.stdin:
    m = re.match(r"(/[^:]+):(\d+):(\d+): (warning|error): (.*)", line.rstrip("\n"))
    if m:
        path = os.path.relpath(os.path.normpath(m.group(1)), sys.argv[1])
        seen.add((path, int(m.group(2)), int(m.group(3)), m.group(4) + ": " + m.group(5)))
for path, line, column, text in sorted(seen):
    print(f"{path}:{line}:{column}: {text}")
' "$root")
if [ -n "$problems" ]; then
  printf '%s\n' "$problems"
  echo "lint: $(printf '%s\n' "$problems" | wc -l) problems in $((SECONDS - start)) s" >&2
  exit 1
fi
if grep -qE '^(Error|error:)|Error while processing' "$report"; then
  cat "$report" >&2
  exit 1
fi
for db in "$build" "$win"; do
  if [ -s "$passed.$(basename "$db")" ]; then
    cat "$passed.$(basename "$db")" >>"$db/lint-passed"
  fi
done
echo "lint: no problems, $((SECONDS - start)) s"
