#!/usr/bin/env python3
"""Writes the browser page: index.html, the program's script and .wasm, the sound worklet, the
manifest, the icons and the service worker that keeps them all for offline play; and sizes.md,
the sizes of what a player's browser fetches, for docs/performance.md.

web-page.py [--single] PAGE_DIR PROGRAM_JS ICON_DIR OUT_DIR

ICON_DIR is what tools/icongen wrote without libpng: hicolor/NxN/apps/dimmelborg.rgba (the
RGBA bytes) and hicolor/scalable/apps/dimmelborg.svg.

With --single, everything goes into OUT_DIR/index.html (the program built with its .wasm
inside its script, the favicon as a data: address), so that the page opens from file://, where
a browser fetches nothing else; it has no manifest and no service worker there.
"""
import base64
import gzip
import hashlib
import json
import os
import shutil
import struct
import sys
import zlib

PAGE_FILES = ("page.js", "speaker-worklet.js", "manifest.webmanifest")
ICON_SIZES = (32, 256)
WRITTEN = ("index.html", "dimmelborg.js", "dimmelborg.wasm", "service-worker.js", "sizes.md",
           "icon.svg") + PAGE_FILES + tuple("icon-%d.png" % n for n in ICON_SIZES)


def inline_script(text):
    # A script element ends at the first "</script", wherever it stands.
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"


def png(size, rgba):
    """An RGBA picture as a PNG file: each row unfiltered, deflated by zlib."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    stride = size * 4
    rows = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def icon_png(icon_dir, size):
    path = os.path.join(icon_dir, "hicolor", "%dx%d" % (size, size), "apps", "dimmelborg.rgba")
    rgba = open(path, "rb").read()
    if len(rgba) != size * size * 4:
        sys.exit("web-page.py: %s is not %dx%d RGBA" % (path, size, size))
    return png(size, rgba)


def gzipped(data):
    return len(gzip.compress(data, 9, mtime=0))


def main(argv):
    single = "--single" in argv
    args = [a for a in argv if a != "--single"]
    if len(args) != 4:
        sys.exit(__doc__)
    page_dir, program_js, icon_dir, out_dir = args
    os.makedirs(out_dir, exist_ok=True)
    read = lambda p: open(p, encoding="utf-8").read()
    html = read(os.path.join(page_dir, "index.html"))
    for stale in WRITTEN:
        path = os.path.join(out_dir, stale)
        if os.path.exists(path):
            os.remove(path)
    icons = {"icon-%d.png" % n: icon_png(icon_dir, n) for n in ICON_SIZES}
    svg = open(os.path.join(icon_dir, "hicolor", "scalable", "apps", "dimmelborg.svg"), "rb").read()
    if not single:
        shutil.copy(program_js, out_dir)
        shutil.copy(os.path.splitext(program_js)[0] + ".wasm", out_dir)
        for name in PAGE_FILES:
            shutil.copy(os.path.join(page_dir, name), out_dir)
        for name, data in icons.items():
            open(os.path.join(out_dir, name), "wb").write(data)
        open(os.path.join(out_dir, "icon.svg"), "wb").write(svg)
        # The worker's version is the files' own: a new build is a new cache.
        files = ["./", "index.html", "dimmelborg.js", "dimmelborg.wasm", "icon.svg"] + \
            list(PAGE_FILES) + sorted(icons)
        digest = hashlib.sha256(html.encode())
        for name in files[2:]:
            digest.update(open(os.path.join(out_dir, name), "rb").read())
        worker = read(os.path.join(page_dir, "service-worker.js"))
        worker = worker.replace("@VERSION@", digest.hexdigest()[:16]).replace(
            "@FILES@", json.dumps(files))
        open(os.path.join(out_dir, "service-worker.js"), "w", encoding="utf-8").write(worker)
    else:
        worklet = base64.b64encode(
            read(os.path.join(page_dir, "speaker-worklet.js")).encode()).decode()
        program = inline_script(
            "window.DIMMELBORG_WORKLET = 'data:application/javascript;base64," + worklet + "';\n"
            + read(program_js))
        page = inline_script(read(os.path.join(page_dir, "page.js")))
        favicon = "data:image/png;base64," + base64.b64encode(icons["icon-32.png"]).decode()
        replacements = (
            ('<script src="dimmelborg.js"></script>', program),
            ('<script src="page.js"></script>', page),
            ('href="icon-32.png"', 'href="' + favicon + '"'),
            ('<link rel="icon" href="icon.svg" type="image/svg+xml">\n', ''),
            ('<link rel="apple-touch-icon" href="icon-256.png">\n', ''),
            ('<link rel="manifest" href="manifest.webmanifest">\n', ''))
        for tag, text in replacements:
            if tag not in html:
                sys.exit("web-page.py: index.html lacks " + tag)
            html = html.replace(tag, text)
    with open(os.path.join(out_dir, "index.html"), "w", encoding="utf-8") as out:
        out.write(html)

    # What a player's browser fetches to play: every file but the large icon, which only an
    # installation asks for.
    fetched = sorted((n for n in os.listdir(out_dir)
                      if n in WRITTEN and n not in ("sizes.md", "icon-256.png")),
                     key=lambda n: -os.path.getsize(os.path.join(out_dir, n)))
    rows, total, total_gz = [], 0, 0
    for name in fetched:
        data = open(os.path.join(out_dir, name), "rb").read()
        rows.append("| `%s` | %s | %s |" % (name, format(len(data), ","), format(gzipped(data), ",")))
        total += len(data)
        total_gz += gzipped(data)
    rows.append("| in all | %s | %s |" % (format(total, ","), format(total_gz, ",")))
    with open(os.path.join(out_dir, "sizes.md"), "w", encoding="utf-8") as out:
        out.write("| file | bytes | gzipped |\n|---|---|---|\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
