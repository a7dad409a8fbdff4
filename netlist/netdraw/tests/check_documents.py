#!/usr/bin/env python3
"""Checks every PostScript document that the netdraw cases expect, with Ghostscript and by
reading the document itself:

  - Ghostscript renders it without an error and leaves the operand and dictionary stacks as it
    found them at every page end (a symbol file that leaves data behind is caught here);
  - it renders as many pages as the trailer's %%Pages: count and the %%Page: comments say;
  - on every one-sheet page all ink lies inside the drawing frame;
  - every line drawn between parts is horizontal or vertical; no two parts of a diagram page
    overlap, and no instance is drawn twice on a page;
  - every diagram sheet carries its registration block (title and sheet number).

Usage: check_documents.py <case-folder>...   (exit 77 when gs is missing)
"""
import os
import re
import shutil
import subprocess
import sys

NUM = r'(-?\d+(?:\.\d+)?)'
PART = re.compile(r'^' + r'\s+'.join([NUM] * 4) + r' \((.*)\) \((.*)\) (ps\w+part)$')
LINE = re.compile(r'^' + r'\s*'.join([NUM] * 5) + r' psline$')
BOX = re.compile(r'^' + r'\s*'.join([NUM] * 4) + r' psbox$')

# Run before the document: every showpage first checks that the stacks are as they were.
PRELUDE = (
    "/nd_dicts countdictstack def "
    "/showpage { count 0 ne { (netdraw-check: operand stack not clean) = } if "
    "countdictstack nd_dicts ne { (netdraw-check: dictionary stack not clean) = } if "
    "systemdict /showpage get exec } bind def"
)


def pages_of(text):
    """The document body split at its %%Page: comments."""
    parts = re.split(r'^%%Page: .*$', text, flags=re.M)
    return parts[1:]


def sheet_key(body):
    """The module title and sheet number of a diagram sheet, or None."""
    title = re.search(r'\(Title: (.*)\) psstr', body)
    sheet = re.search(r'\(Sheet: (\d+/\d+)\) psstr', body)
    return (title.group(1), sheet.group(1)) if title and sheet else None


def check(path):
    problems = []
    text = open(path, encoding='latin-1').read()
    declared = re.search(r'^%%Pages: (\d+)$', text, re.M)
    page_lines = len(re.findall(r'^%%Page: ', text, re.M))
    if not declared:
        return ['no %%Pages: count in the trailer']
    declared = int(declared.group(1))
    if declared != page_lines:
        problems.append('trailer says %d pages, %d %%%%Page: comments' % (declared, page_lines))
    r = subprocess.run(['gs', '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=bbox',
                        '-c', PRELUDE, '-f', path], capture_output=True, text=True, timeout=120)
    out = r.stdout + r.stderr
    if r.returncode != 0 or 'Error' in out or 'netdraw-check' in out:
        problems.append('Ghostscript: status %d\n%s' % (r.returncode, out[:2000]))
        return problems
    boxes = [tuple(float(v) for v in m.groups())
             for m in re.finditer(r'^%%HiResBoundingBox: (\S+) (\S+) (\S+) (\S+)$', out, re.M)]
    if len(boxes) != declared:
        problems.append('Ghostscript rendered %d pages, the trailer says %d' % (len(boxes), declared))
    psptpitch = float(re.search(r'^/psptpitch (\S+) def$', text, re.M).group(1))
    sheet_count = {}
    module = 0
    for body in pages_of(text):
        key = sheet_key(body)
        if key:
            sheet_count[key] = sheet_count.get(key, 0) + 1
    for n, body in enumerate(pages_of(text)):
        lines = body.splitlines()
        translations = re.findall(r'^' + NUM + r'\s+' + NUM + r' translate\s+90.0 rotate$', body, re.M)
        frame = None
        for i, l in enumerate(lines):
            if 'Circuit Drawing frame' in l or 'Document frame' in l:
                m = BOX.match(lines[i + 1].strip())
                frame = [float(v) for v in m.groups()]
                if 'Document frame' in l:  # two columns: the second box ends on the right
                    frame[2] = float(BOX.match(lines[i + 2].strip()).group(3))
                break
        # A page printed on several sheets runs across the sheet edges by design.
        several = sheet_count.get(sheet_key(body), 0) > 1
        diagram = any('Circuit Drawing frame' in l for l in lines)
        if frame and n < len(boxes) and translations and not several:
            left, top, right, bottom = frame
            tx = float(translations[0][0])
            # One-sheet pages: the frame is at page x 25 .. tx - 25 and y 25 .. right.
            if abs(tx - (top + 25.0)) < 0.2:
                x0, y0, x1, y1 = boxes[n]
                if x0 < tx - top - 1 or x1 > tx - bottom + 1 or y0 < left - 1 or y1 > right + 1:
                    problems.append('page %d: ink %s outside the frame' % (n + 1, boxes[n]))
        parts = []
        for l in lines:
            m = LINE.match(l.strip())
            if m:
                x1, y1, x2, y2 = (float(v) for v in m.groups()[:4])
                if abs(x1 - x2) > 0.05 and abs(y1 - y2) > 0.05:
                    problems.append('page %d: slanted line %s' % (n + 1, l))
            m = PART.match(l.strip())
            if m:
                x, y, h, w = (float(v) for v in m.groups()[:4])
                parts.append((m.group(6), x, y, x + w * psptpitch, y + h * psptpitch))
        names = [p[0] for p in parts]
        for name in set(names):
            if names.count(name) > 1:
                problems.append('page %d: instance %s drawn %d times' % (n + 1, name, names.count(name)))
        for i in range(len(parts)):
            for j in range(i + 1, len(parts)):
                a, b = parts[i], parts[j]
                if a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5 and a[2] < b[4] - 0.5 and b[2] < a[4] - 0.5:
                    problems.append('page %d: parts %s and %s overlap' % (n + 1, a[0], b[0]))
        if diagram and not (re.search(r'\(Title: .*\) psstr', body) and
                            re.search(r'\(Sheet: \d+/\d+\) psstr', body)):
            problems.append('page %d: no registration block' % (n + 1))
    return problems


def main():
    if not shutil.which('gs'):
        print('gs (Ghostscript) is missing')
        return 77
    failed = 0
    checked = 0
    for case in sys.argv[1:]:
        files = os.path.join(case, 'expected', 'files')
        if not os.path.isdir(files):
            continue
        for name in sorted(os.listdir(files)):
            if not name.endswith('.ps'):
                continue
            checked += 1
            problems = check(os.path.join(files, name))
            if problems:
                failed += 1
                print('%s/%s:' % (os.path.basename(os.path.normpath(case)), name))
                for p in problems:
                    print('  ' + p)
    print('%d documents checked, %d with problems' % (checked, failed))
    return 1 if failed or not checked else 0


if __name__ == '__main__':
    sys.exit(main())
