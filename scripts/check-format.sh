#!/usr/bin/env bash
# Fails when a tracked C++ source is not laid out as .clang-format says (clang-format 14, as
# Debian 12 has it; another version may lay some lines out otherwise). `clang-format -i FILE`
# lays a file out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "$(git ls-files '*.cpp' '*.h' | wc -l) sources laid out as .clang-format says"
