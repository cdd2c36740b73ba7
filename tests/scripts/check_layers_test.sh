#!/usr/bin/env bash
# The layer check passes on the tree as it stands, and on a small tree of its own it refuses each
# kind of wrong include while letting the right ones through. Usage: check_layers_test.sh <repository root>
set -euo pipefail
repo="$1"
check="$repo/scripts/check-layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$check" "$repo" >/dev/null

# A tree of three rooms and two features: low <- mid <- features/*, and app above all.
plant() {
  rm -rf "$work/src"
  mkdir -p "$work/src/app/core/low" "$work/src/app/core/mid" "$work/src/app/features/chat" "$work/src/app/features/calls" \
    "$work/src/app/app"
  cat >"$work/src/app/layers.txt" <<'TABLE'
core/low
core/mid      core/low   # a comment
features/*    core/low core/mid
app           *
TABLE
  echo '#include <QString>' >"$work/src/app/core/low/low.h"
  printf '#include "core/low/low.h"\n#include "mid_private.h"\n' >"$work/src/app/core/mid/mid.h"
  echo '#include "core/mid/mid.h"' >"$work/src/app/features/chat/chat.cpp"
  echo '#include "features/chat/chat.h"' >"$work/src/app/app/main.cpp"
}

# Each case: a file to write, its text, and what the refusal must name ("" when the tree passes).
cases=(
  "core/low/low.cpp|#include \"core/low/low.h\"|"
  "core/low/climb.cpp|// two lines down\n#include \"core/mid/mid.h\"|src/app/core/low/climb.cpp:2: core/low may not include core/mid/mid.h"
  "features/calls/calls.cpp|#include \"features/chat/chat.h\"|features/calls may not include features/chat/chat.h"
  "core/mid/app.h|#  include \"app/main.h\"|core/mid may not include app/main.h"
  "core/extra/extra.h|#include \"core/low/low.h\"|the room core/extra has no line"
  "layers.txt|core/low\ncore/mid core/app|core/mid names core/app, which is not a room above it"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected <<<"$entry"
  plant
  mkdir -p "$(dirname "$work/src/app/$file")"
  printf "$text\n" >"$work/src/app/$file"
  if output=$(bash "$check" "$work" 2>&1); then
    [[ -z "$expected" ]] || { echo "FAIL: $file passed, expected: $expected"; exit 1; }
  else
    [[ -n "$expected" ]] || { echo "FAIL: $file refused: $output"; exit 1; }
    grep -qF -- "$expected" <<<"$output" || { echo "FAIL: $file: expected '$expected' in: $output"; exit 1; }
  fi
done
echo "check-layers: all cases as expected"
