#!/usr/bin/env python3
"""Writes the browser page: index.html, the program's script and .wasm, the sound worklet.

web-page.py [--single] PAGE_DIR PROGRAM_JS OUT_DIR

With --single, everything goes into OUT_DIR/index.html (the program built with its .wasm
inside its script), so that the page opens from file://, where a browser fetches nothing else.
"""
import base64
import os
import shutil
import sys


def inline_script(text):
    # A script element ends at the first "</script", wherever it stands.
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"


def main(argv):
    single = "--single" in argv
    args = [a for a in argv if a != "--single"]
    if len(args) != 3:
        sys.exit(__doc__)
    page_dir, program_js, out_dir = args
    os.makedirs(out_dir, exist_ok=True)
    read = lambda p: open(p, encoding="utf-8").read()
    html = read(os.path.join(page_dir, "index.html"))
    for stale in ("dimmelborg.js", "dimmelborg.wasm", "page.js", "speaker-worklet.js"):
        path = os.path.join(out_dir, stale)
        if os.path.exists(path):
            os.remove(path)
    if not single:
        shutil.copy(program_js, out_dir)
        shutil.copy(os.path.splitext(program_js)[0] + ".wasm", out_dir)
        for name in ("page.js", "speaker-worklet.js"):
            shutil.copy(os.path.join(page_dir, name), out_dir)
    else:
        worklet = base64.b64encode(
            read(os.path.join(page_dir, "speaker-worklet.js")).encode()).decode()
        program = inline_script(
            "window.DIMMELBORG_WORKLET = 'data:application/javascript;base64," + worklet + "';\n"
            + read(program_js))
        page = inline_script(read(os.path.join(page_dir, "page.js")))
        for tag, text in (('<script src="dimmelborg.js"></script>', program),
                          ('<script src="page.js"></script>', page)):
            if tag not in html:
                sys.exit("web-page.py: index.html lacks " + tag)
            html = html.replace(tag, text)
    with open(os.path.join(out_dir, "index.html"), "w", encoding="utf-8") as out:
        out.write(html)


if __name__ == "__main__":
    main(sys.argv[1:])
