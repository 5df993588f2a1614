#!/usr/bin/python3
"""Makes the Simplified Chinese faces that the programs draw and print Chinese texts with.

The Noto CJK SC faces are good faces, but they map the CJK and Kangxi radicals (U+2E80-U+2FDF)
to the very glyphs of the ideographs that look like them (U+2ED8 and 青, U+2FA6 and 金, ...).
A PDF writer that names each glyph after the lowest code point mapped to it then writes "⻘"
for 青 into the text layer, so searching or copying text from a printed document fails.

The same writer can only name the glyphs that the character map reaches: a glyph that a layout
feature puts in place of another (the "Western" digits that 'locl' picks after a Latin letter,
the fi ligature) reads as nothing, or as "ﬁ". "Total 12.50" would read "Total .".

For each of Noto Sans CJK SC and Noto Serif CJK SC, regular and bold, this writes a copy whose
character map no longer sends those radicals to an ideograph's glyph, and that applies no
substitution on its own in horizontal text (ligatures, contextual and localised forms): its
Simplified Chinese forms are the ones its character map gives. Every outline and every other
entry are kept, and vertical forms too. The copy has a family name of its own, so that it
never competes with the original face:

    Velmora Hei SC   (from Noto Sans CJK SC)    sans, for 黑体, 微软雅黑, 幼圆, Arial, ...
    Velmora Song SC  (from Noto Serif CJK SC)   serif, for 宋体, 新宋体, 仿宋, 隶书, Times New Roman, ...
    Velmora Kai SC   (from LXGW WenKai)         kai, for 楷体

LXGW WenKai gives the radicals glyphs of their own; its copy only applies no substitution.

Usage: makefaces.py TARGET_FOLDER
The sources are Debian's fonts-noto-cjk and fonts-lxgw-wenkai. A face already written from the
same source, the same way, is left as it is.
"""
import os
import sys
import tempfile

from fontTools.ttLib import TTCollection, TTFont

NOTO = "/usr/share/fonts/opentype/noto"
LXGW = "/usr/share/fonts/truetype/lxgw-wenkai"
FACES = [
    # source file, family inside it, new family, new PostScript family, style, file type
    (f"{NOTO}/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", "Velmora Hei SC", "VelmoraHeiSC", "Regular", "otf"),
    (f"{NOTO}/NotoSansCJK-Bold.ttc", "Noto Sans CJK SC", "Velmora Hei SC", "VelmoraHeiSC", "Bold", "otf"),
    (f"{NOTO}/NotoSerifCJK-Regular.ttc", "Noto Serif CJK SC", "Velmora Song SC", "VelmoraSongSC", "Regular", "otf"),
    (f"{NOTO}/NotoSerifCJK-Bold.ttc", "Noto Serif CJK SC", "Velmora Song SC", "VelmoraSongSC", "Bold", "otf"),
    (f"{LXGW}/LXGWWenKai-Regular.ttf", "LXGW WenKai", "Velmora Kai SC", "VelmoraKaiSC", "Regular", "ttf"),
    (f"{LXGW}/LXGWWenKai-Bold.ttf", "LXGW WenKai", "Velmora Kai SC", "VelmoraKaiSC", "Bold", "ttf"),
]

RADICALS = range(0x2E80, 0x2FE0)
# Substitutions that shaping applies by default in horizontal text (or that a program may ask
# for), each of which puts glyphs the character map does not reach into the text.
SUBSTITUTING_FEATURES = {"locl", "liga", "clig", "dlig", "hlig", "calt", "rclt", "rlig"}
# Changed whenever the faces are made differently, so that an installed face is made again.
RECIPE = "2"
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


def drop_substitutions(font):
    """Takes the substituting features out of every language system; returns their tags."""
    if "GSUB" not in font:
        return []
    gsub = font["GSUB"].table
    features = gsub.FeatureList.FeatureRecord
    dropped = set()
    for script in gsub.ScriptList.ScriptRecord:
        systems = [script.Script.DefaultLangSys] + [r.LangSys for r in script.Script.LangSysRecord]
        for system in systems:
            if system is None:
                continue
            kept = [i for i in system.FeatureIndex if features[i].FeatureTag not in SUBSTITUTING_FEATURES]
            dropped.update(features[i].FeatureTag for i in system.FeatureIndex if i not in kept)
            system.FeatureIndex = kept
            system.FeatureCount = len(kept)
            if system.ReqFeatureIndex != 0xFFFF and features[system.ReqFeatureIndex].FeatureTag in SUBSTITUTING_FEATURES:
                system.ReqFeatureIndex = 0xFFFF
    return sorted(dropped)


def rename(font, family, ps_family, style):
    names = font["name"]
    names.names = [r for r in names.names if r.nameID not in FAMILY_NAME_IDS]
    full = family if style == "Regular" else f"{family} {style}"
    postscript = f"{ps_family}-{style}"
    for name_id, text in ((1, family), (2, style), (3, f"{postscript};radicals-unshared"),
                          (4, full), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
    # The CFF outlines keep their own internal name; readers take the name table's.


def main(target):
    os.makedirs(target, exist_ok=True)
    for path, source_family, family, ps_family, style, kind in FACES:
        out = os.path.join(target, f"{ps_family}-{style}.{kind}")
        stamp = f"{path} {os.path.getsize(path)} {int(os.path.getmtime(path))} recipe {RECIPE}\n"
        stamp_path = out + ".source"
        if os.path.exists(out) and os.path.exists(stamp_path):
            with open(stamp_path, encoding="utf-8") as f:
                if f.read() == stamp:
                    continue
        if path.endswith(".ttc"):
            fonts = TTCollection(path, lazy=True).fonts
        else:
            fonts = [TTFont(path, lazy=True)]
        fonts = [f for f in fonts if family_of(f) == source_family]
        if not fonts:
            sys.exit(f"{path}: no face of the family {source_family}")
        font = fonts[0]
        removed = drop_shared_radicals(font)
        features = drop_substitutions(font)
        rename(font, family, ps_family, style)
        # Written beside the target and moved over it, so a reader never sees half a file.
        fd, temp = tempfile.mkstemp(dir=target, suffix=".part")
        os.close(fd)
        font.save(temp, reorderTables=False)
        os.chmod(temp, 0o644)
        os.replace(temp, out)
        with open(stamp_path, "w", encoding="utf-8") as f:
            f.write(stamp)
        print(f"{out}: {removed} radicals no longer share an ideograph's glyph; "
              f"no longer substituting: {' '.join(features)}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
