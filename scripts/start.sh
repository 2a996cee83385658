#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the shell and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"
program="$build/bin/orvelle-desktop"
exec "$program"
