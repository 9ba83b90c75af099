#!/usr/bin/env bash
# scene-demo --still draws the same picture in the real window as headless.
set -euo pipefail
demo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
NUBERAKI_PLATFORM=headless "$demo" --still --frames 60 --dump "$work/headless.png"
env -u NUBERAKI_PLATFORM GDK_BACKEND=x11 GDK_SCALE=1 NO_AT_BRIDGE=1 \
    "$demo" --still --frames 60 --dump "$work/window.png"
cmp "$work/headless.png" "$work/window.png"
