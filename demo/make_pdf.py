#!/usr/bin/env python3
"""Writes a small, valid one-page PDF with a title and a few lines of text.

Usage: make_pdf.py OUT.pdf "Title" "line" "line" ...
Only the PDF base fonts are used, so the file needs nothing else to display.
"""
import sys


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def page_content(title, lines):
    ops = ["0.12 0.16 0.22 rg", "0 742 612 50 re f",  # header band
           "BT /F2 22 Tf 1 1 1 rg 48 758 Td (%s) Tj ET" % escape(title),
           "0.2 0.2 0.2 rg"]
    y = 700
    for line in lines:
        ops.append("BT /F1 12 Tf 48 %d Td (%s) Tj ET" % (y, escape(line)))
        y -= 20
    ops.append("0.6 0.6 0.6 RG 48 80 m 564 80 l S")
    ops.append("BT /F1 9 Tf 0.45 0.45 0.45 rg 48 64 Td (Demo document of the ZAV Launcher print host) Tj ET")
    return "\n".join(ops).encode("latin-1")


def write_pdf(path, title, lines):
    content = page_content(title, lines)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    write_pdf(sys.argv[1], sys.argv[2], sys.argv[3:])
