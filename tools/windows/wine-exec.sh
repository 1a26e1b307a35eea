#!/usr/bin/env bash
# Starts one Windows program under Wine (the environment comes from the build's
# wine-run.sh): sets the prefix up once, without the dialogs a first start shows.
set -euo pipefail
if [ ! -f "$WINEPREFIX/.tuner-ready" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.tuner-ready" ]; then
            wineboot --init >/dev/null 2>&1 || true
            wineserver --wait || true
            touch "$WINEPREFIX/.tuner-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
