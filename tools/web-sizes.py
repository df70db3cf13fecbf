#!/usr/bin/env python3
"""web-sizes.py SIZES_MD DOC_MD: puts the page's sizes that tools/web-page.py wrote into the
document, between its two marker lines, so that the figures there are the last build's."""
import sys

BEGIN = "<!-- the page's sizes: written by make web -->"
END = "<!-- end of the page's sizes -->"


def main(sizes_md, doc_md):
    sizes = open(sizes_md, encoding="utf-8").read().strip()
    doc = open(doc_md, encoding="utf-8").read()
    start, end = doc.find(BEGIN), doc.find(END)
    if start < 0 or end < start:
        sys.exit("web-sizes.py: %s lacks the marker lines %s and %s" % (doc_md, BEGIN, END))
    new = doc[:start + len(BEGIN)] + "\n" + sizes + "\n" + doc[end:]
    if new != doc:
        with open(doc_md, "w", encoding="utf-8") as out:
            out.write(new)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
