#!/usr/bin/env bash
# Sets up and builds the desktop program only (scripts/setup.sh), then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh spacewarden
exec build/src/app/spacewarden "$@"
