#!/usr/bin/env bash
# Renders every window, or every page, as scripts/screenshots does and
# compares them pixel for pixel with the set kept in tests/screenshots, made
# before the lists and the pages' state were made cheaper: what they show
# must not have changed.
#   ScreenshotsUnchanged.sh windows|pages BUILD_FOLDER
# Exits 77 (skipped) without a private network or, for the pages, with a
# Chromium of another major version than the one that made the set: another
# engine draws text its own way, while a security update within the same
# major version has drawn every page the same, pixel for pixel.
kind=$1
export QUORVANE_BUILD=$2
source "$(dirname "$0")/../scripts/common.sh"
reference=$QUORVANE_ROOT/tests/screenshots/$kind

# "Chromium 156.0.8078.159 built on ..." gives 156; nothing without a version.
major_version() {
    sed -n 's/^[^0-9]*\([0-9][0-9]*\)\.[0-9.]*.*/\1/p' <<<"$1" | head -n 1
}

if [ -z "${QUORVANE_PRIVATE_NETWORK:-}" ]; then
    echo "Skipped: the windows come with the network part, which runs only in a private network."
    exit 77
fi
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
export QT_QPA_PLATFORM=offscreen
case $kind in
    windows)
        "$QUORVANE_BUILD/bin/quorvane_screenshots" "$shots" >/dev/null ;;
    pages)
        made_with=$(cat "$reference/chromium-version.txt")
        here=$(chromium --version 2>/dev/null || echo "no chromium")
        if [ "$(major_version "$here")" != "$(major_version "$made_with")" ]; then
            echo "Skipped: the pages were shot with $made_with (major version $(major_version "$made_with"));" \
                 "this machine has $here. Make the set afresh with this browser to compare them again."
            exit 77
        fi
        shoot_pages "$shots" >/dev/null ;;
    *)
        echo "usage: ScreenshotsUnchanged.sh windows|pages BUILD_FOLDER" >&2
        exit 2 ;;
esac
"$QUORVANE_ROOT/scripts/compare-screenshots" "$reference" "$shots"
