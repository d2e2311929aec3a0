#!/usr/bin/env bash
# Every C++ file formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/check-format
