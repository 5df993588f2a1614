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

The faces are the programs' own: they lie in the programs' folder (bin/fonts) and each
program registers them for itself, so no other program sees them and fontconfig's choices for the
machine stay as they were.

Usage: makefaces.py [--cache FOLDER] TARGET_FOLDER
       makefaces.py --list          (the source files, then the made files' names, one a line)

The sources are Debian's fonts-noto-cjk and fonts-lxgw-wenkai. With --cache the faces are made
once into FOLDER/<key>, the key being a digest of this script and of the sources' contents, and
each target folder gets hard links to them (copies across file systems): many build folders cost
one making and one copy on disk. Without it they are made straight into the target folder.
"""
import fcntl
import hashlib
import os
import shutil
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


def out_name(face):
    _, _, _, ps_family, style, kind = face
    return f"{ps_family}-{style}.{kind}"


def release_from_page_cache(path):
    """Drops a file just written from the page cache.

    Written in large blocks, the file sits in the cache as large folios, and the kernel maps a whole
    folio into a process that touches one page of it: a preview that draws a page of text then held
    17 MiB of a face resident where the same face, read in as drawing asks for it, holds 8 MiB.
    """
    with open(path, "rb") as f:
        os.fsync(f.fileno())
        os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


def make_face(face, out):
    path, source_family, family, ps_family, style, _ = face
    options = dict(lazy=True, recalcBBoxes=False, recalcTimestamp=False)
    if path.endswith(".ttc"):
        fonts = TTCollection(path, **options).fonts
    else:
        fonts = [TTFont(path, **options)]
    fonts = [f for f in fonts if family_of(f) == source_family]
    if not fonts:
        sys.exit(f"{path}: no face of the family {source_family}")
    font = fonts[0]
    # Glyph names of our own: asked for the real ones, fontTools would read them from the CFF
    # outlines and then write all 23 MB of those out again (45 s a face). The tables changed here
    # only need names that agree with each other; the outlines are copied byte for byte.
    font.setGlyphOrder([f"glyph{i:05d}" for i in range(font["maxp"].numGlyphs)])
    removed = drop_shared_radicals(font)
    features = drop_substitutions(font)
    rename(font, family, ps_family, style)
    # Written beside the target and moved over it, so a reader never sees half a file.
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(out), suffix=".part")
    os.close(fd)
    try:
        font.save(temp, reorderTables=False)
        os.chmod(temp, 0o644)
        release_from_page_cache(temp)
        os.replace(temp, out)
    except BaseException:
        os.unlink(temp)
        raise
    print(f"{out}: {removed} radicals no longer share an ideograph's glyph; "
          f"no longer substituting: {' '.join(features)}")


def make_all(target):
    os.makedirs(target, exist_ok=True)
    for face in FACES:
        make_face(face, os.path.join(target, out_name(face)))


def key():
    """Digest of what the faces are made from and how: this script and the sources' contents."""
    digest = hashlib.sha256()
    with open(__file__, "rb") as f:
        digest.update(f.read())
    for path in sorted({face[0] for face in FACES}):
        digest.update(path.encode())
        with open(path, "rb") as f:
            digest.update(hashlib.file_digest(f, "sha256").digest())
    return digest.hexdigest()[:32]


def cached(cache):
    """The folder in the cache holding the faces of today's sources and script, made if need be."""
    os.makedirs(cache, exist_ok=True)
    folder = os.path.join(cache, key())
    # Many build folders may ask at once: one makes the faces, the others wait and take them.
    with open(folder + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(folder):
            work = tempfile.mkdtemp(dir=cache, prefix=".making-")
            try:
                make_all(work)
                os.chmod(work, 0o755)
                os.rename(work, folder)
            except BaseException:
                shutil.rmtree(work, ignore_errors=True)
                raise
    return folder


def place(source, out):
    """Puts the file `source` at `out`: a hard link, or a copy where no link can be made."""
    if os.path.exists(out) and os.path.samefile(source, out):
        return
    temp = f"{out}.{os.getpid()}.part"
    try:
        os.link(source, temp)
    except OSError:
        shutil.copyfile(source, temp)
        os.chmod(temp, 0o644)
        release_from_page_cache(temp)
    os.replace(temp, out)


def main(argv):
    if argv == ["--list"]:
        missing = sorted({face[0] for face in FACES if not os.path.isfile(face[0])})
        if missing:
            sys.exit(f"missing {' '.join(missing)} (Debian fonts-noto-cjk, fonts-lxgw-wenkai)")
        for path in sorted({face[0] for face in FACES}):
            print(path)
        for face in FACES:
            print(out_name(face))
        return
    if len(argv) == 3 and argv[0] == "--cache":
        cache, target = argv[1], argv[2]
    elif len(argv) == 1 and not argv[0].startswith("-"):
        cache, target = None, argv[0]
    else:
        sys.exit(__doc__)
    if cache is None:
        make_all(target)
        return
    folder = cached(cache)
    os.makedirs(target, exist_ok=True)
    for face in FACES:
        place(os.path.join(folder, out_name(face)), os.path.join(target, out_name(face)))


if __name__ == "__main__":
    main(sys.argv[1:])
