#!/usr/bin/env bash
# Fails when a file under src/ outside src/platform includes a toolkit, font,
# audio or iconv header.
set -euo pipefail
src=${1:-src}
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk/|gdk/|gdk-pixbuf/|glib\.h|glib/|gio/|SDL|SDL2/|ft2build\.h|freetype/|fontconfig/|iconv\.h|pango/|cairo)'
hits=$(grep -rnE "$pattern" "$src" --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.cc' \
    | grep -v "^$src/platform/" || true)
if [ -n "$hits" ]; then
    echo "platform headers included outside src/platform:"
    echo "$hits"
    exit 1
fi
echo "include check: clean"
