#!/usr/bin/env python3
"""Icons come from the Material set through icons::, never from a font.

Fails on any symbol character (emoji, dingbats, arrows, geometric shapes,
technical and mathematical signs) in the sources under src/: such a glyph
needs a font that may be missing and ignores the theme's tints. Signs that
are text rather than pictures (infinity in amounts, the multiplication
sign of a quantity) are allowed.

Usage: tst_no_glyph_icons.py [REPO_ROOT]
"""
import pathlib
import sys
import unicodedata

ALLOWED = {"∞", "×"}


def offending(text):
    for ch in text:
        if ch in ALLOWED or ord(ch) < 128:
            continue
        if unicodedata.category(ch) in ("So", "Sm") or 0x2190 <= ord(ch) <= 0x21FF or ch in "‹›":
            yield ch


def scan(root):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for ch in offending(line):
                found.append(f"{path.relative_to(root)}:{number}: U+{ord(ch):04X} {unicodedata.name(ch, '?')}")
    return found


def main():
    repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    # The check itself must see a planted glyph.
    assert list(offending('button->setText("🗑");')) and list(offending('label("⎙ Impresión")'))
    assert not list(offending('"Total: ∞ × 2 – ¿Sí? …"'))
    found = scan(repo / "src")
    for line in found:
        print(line)
    print(f"{len(found)} symbol glyphs in src/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
