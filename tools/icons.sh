#!/usr/bin/env bash
# Makes dist/icons/langswap-<size>.png from dist/icons/langswap.svg, the sizes
# that menus ask for. Run once, when the drawing changes; its PNG files are
# committed, so that no build needs an SVG renderer. Needs Debian's
# python3-gi, gir1.2-gdkpixbuf-2.0 and librsvg2-common (the SVG loader).
set -euo pipefail
cd "$(dirname "$0")/../dist/icons"
/usr/bin/python3 - <<'PY'
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
for size in (16, 32, 48, 64, 128, 256):
    GdkPixbuf.Pixbuf.new_from_file_at_size("langswap.svg", size, size).savev(
        f"langswap-{size}.png", "png", ["compression"], ["9"])
PY
