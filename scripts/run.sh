#!/usr/bin/env bash
# Installs what is missing, builds the two programs (no tests, no benchmarks), and starts
# Orvik ESP Terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" OrvikEspTerminal XwTerminalTCP
exec "${BUILD_DIR:-$root/build}/app/OrvikEspTerminal" "$@"
