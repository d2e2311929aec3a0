#!/usr/bin/env bash
# clang-tidy with the naming rules on the core library, the reader, the
# plug-in, the programs and their libraries, against the dev build's compile
# commands. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/check-tidy build
