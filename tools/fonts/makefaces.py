#!/usr/bin/python3
"""Makes the Simplified Chinese faces that the programs draw and print Chinese texts with.

The Noto CJK SC faces are good faces, but they map the CJK and Kangxi radicals (U+2E80-U+2FDF)
to the very glyphs of the ideographs that look like them (U+2ED8 and 青, U+2FA6 and 金, ...).
A PDF writer that names each glyph after the lowest code point mapped to it then writes "⻘"
for 青 into the text layer, so searching or copying text from a printed document fails.

For each of Noto Sans CJK SC and Noto Serif CJK SC, regular and bold, this writes a copy whose
character map no longer sends those radicals to an ideograph's glyph (every other entry and
every outline is kept), under a family name of its own so that it never competes with the
original face:

    Velmora Hei SC   (from Noto Sans CJK SC)    sans, for 黑体, 微软雅黑, 幼圆, Arial, ...
    Velmora Song SC  (from Noto Serif CJK SC)   serif, for 宋体, 新宋体, 仿宋, 隶书, Times New Roman, ...

Usage: makefaces.py SOURCE_FOLDER TARGET_FOLDER
SOURCE_FOLDER holds NotoSansCJK-{Regular,Bold}.ttc and NotoSerifCJK-{Regular,Bold}.ttc
(Debian's fonts-noto-cjk). A face already written from the same source is left as it is.
"""
import os
import sys
import tempfile

from fontTools.ttLib import TTCollection

FACES = [
    # source collection, family inside it, new family, new PostScript family, style
    ("NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", "Velmora Hei SC", "VelmoraHeiSC", "Regular"),
    ("NotoSansCJK-Bold.ttc", "Noto Sans CJK SC", "Velmora Hei SC", "VelmoraHeiSC", "Bold"),
    ("NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC", "Velmora Song SC", "VelmoraSongSC", "Regular"),
    ("NotoSerifCJK-Bold.ttc", "Noto Serif CJK SC", "Velmora Song SC", "VelmoraSongSC", "Bold"),
]

RADICALS = range(0x2E80, 0x2FE0)
# Names that carry the source family (or its trademark); replaced or dropped in the copy.
FAMILY_NAME_IDS = {1, 2, 3, 4, 6, 7, 16, 17, 18, 21, 22}


def family_of(font):
    return font["name"].getDebugName(1)


def drop_shared_radicals(font):
    """Removes the radicals whose glyph is also an ideograph's; returns how many were removed."""
    shared = set()
    for table in font["cmap"].tables:
        if not hasattr(table, "cmap") or not table.isUnicode():
            continue
        glyphs_of_others = {g for cp, g in table.cmap.items() if cp not in RADICALS}
        for cp in [cp for cp, g in table.cmap.items() if cp in RADICALS and g in glyphs_of_others]:
            del table.cmap[cp]
            shared.add(cp)
    return len(shared)


def rename(font, family, ps_family, style):
    names = font["name"]
    names.names = [r for r in names.names if r.nameID not in FAMILY_NAME_IDS]
    full = family if style == "Regular" else f"{family} {style}"
    postscript = f"{ps_family}-{style}"
    for name_id, text in ((1, family), (2, style), (3, f"{postscript};radicals-unshared"),
                          (4, full), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
    # The CFF outlines keep their own internal name; readers take the name table's.


def main(source, target):
    os.makedirs(target, exist_ok=True)
    for file_name, source_family, family, ps_family, style in FACES:
        path = os.path.join(source, file_name)
        out = os.path.join(target, f"{ps_family}-{style}.otf")
        stamp = f"{path} {os.path.getsize(path)} {int(os.path.getmtime(path))}\n"
        stamp_path = out + ".source"
        if os.path.exists(out) and os.path.exists(stamp_path):
            with open(stamp_path, encoding="utf-8") as f:
                if f.read() == stamp:
                    continue
        collection = TTCollection(path, lazy=True)
        fonts = [f for f in collection.fonts if family_of(f) == source_family]
        if not fonts:
            sys.exit(f"{path}: no face of the family {source_family}")
        font = fonts[0]
        removed = drop_shared_radicals(font)
        rename(font, family, ps_family, style)
        # Written beside the target and moved over it, so a reader never sees half a file.
        fd, temp = tempfile.mkstemp(dir=target, suffix=".part")
        os.close(fd)
        font.save(temp, reorderTables=False)
        os.chmod(temp, 0o644)
        os.replace(temp, out)
        with open(stamp_path, "w", encoding="utf-8") as f:
            f.write(stamp)
        print(f"{out}: {removed} radicals no longer share an ideograph's glyph")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
