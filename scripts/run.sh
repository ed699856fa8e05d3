#!/usr/bin/env bash
# Sets up and builds the desktop program and the scan tool (scripts/setup.sh),
# then starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh spacewarden spacewarden-scan
exec build/src/app/spacewarden "$@"
