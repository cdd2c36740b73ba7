"""Builds the app's bundled fonts from the npm font packages.

Each weight of Archivo and Commissioner ships as a latin and a latin-ext subset whose names are
wrong (the 400 files call themselves "Archivo SemiBold" and "Commissioner Thin"). Qt does not
combine two files of one family, so letters such as ğ, ş and İ would come from another face. This
merges the two subsets of each weight into one TrueType file named "Archivo" or "Commissioner"
with its true weight, and unpacks the two Material Icons faces. Run with Debian's python3, whose
fontTools and brotli come from python3-fonttools and python3-brotli.

usage: build_fonts.py FONTSOURCE_DIR OUT_DIR
"""

import os
import sys
import tempfile

from fontTools import merge
from fontTools.ttLib import TTFont

WEIGHTS = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}
FACES = {"archivo": "Archivo", "commissioner": "Commissioner"}
ICONS = {"material-icons": "MaterialIcons.ttf", "material-icons-outlined": "MaterialIconsOutlined.otf"}
RENAMED_IDS = (1, 2, 3, 4, 6, 16, 17)


def unpacked(path, directory):
    """The woff2 file at `path` as a plain sfnt file in `directory`."""
    font = TTFont(path)
    font.flavor = None
    out = os.path.join(directory, os.path.basename(path) + ".sfnt")
    font.save(out)
    return out


def rename(font, family, weight):
    style = WEIGHTS[weight]
    names = font["name"]
    names.names = [record for record in names.names if record.nameID not in RENAMED_IDS]
    postscript = f"{family}-{style}"
    for name_id, value in ((1, family), (2, style), (3, postscript), (4, f"{family} {style}"), (6, postscript)):
        names.setName(value, name_id, 3, 1, 0x409)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    os2.fsSelection &= ~((1 << 0) | (1 << 5) | (1 << 6))
    if weight == 700:
        os2.fsSelection |= 1 << 5
    elif weight == 400:
        os2.fsSelection |= 1 << 6
    font["head"].macStyle = 1 if weight == 700 else 0
    # The axis names of the variable source would name the old weights again.
    if "STAT" in font:
        del font["STAT"]
    # A fixed date keeps the build reproducible.
    font["head"].created = font["head"].modified = 0


def build_face(source_dir, out_dir, package, family, weight, scratch):
    files = os.path.join(source_dir, package, "files")
    parts = [
        unpacked(os.path.join(files, f"{package}-{subset}-{weight}-normal.woff2"), scratch)
        for subset in ("latin", "latin-ext")
    ]
    font = merge.Merger().merge(parts)
    rename(font, family, weight)
    font.save(os.path.join(out_dir, f"{family}-{weight}.ttf"))


def build_icons(source_dir, out_dir, package, name):
    font = TTFont(os.path.join(source_dir, package, "files", f"{package}-latin-400-normal.woff2"))
    font.flavor = None
    font["head"].created = font["head"].modified = 0
    font.save(os.path.join(out_dir, name))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for package, family in FACES.items():
            for weight in WEIGHTS:
                build_face(source_dir, out_dir, package, family, weight, scratch)
    for package, name in ICONS.items():
        build_icons(source_dir, out_dir, package, name)


if __name__ == "__main__":
    main()
