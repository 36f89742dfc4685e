#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ source or header in the repository differs from what .clang-format makes of it.
# Debian 12's clang-format (14) is the reference: another version may lay some lines out otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "format-check: no C++ files found" >&2
    exit 1
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format-check: run 'clang-format -i' on the files above" >&2
    exit 1
fi
echo "format-check: ${#files[@]} files formatted"
