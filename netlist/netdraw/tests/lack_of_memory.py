#!/usr/bin/env python3
"""Runs the installed netdraw out of memory (an address-space limit far below what a design of
20000 gates needs) and checks how it ends:

  - status 1 and the program's own message: "( abort ) lack of memory at <record> making." on
    standard error, or "( Abort ) lack of memory." on standard output when a text copy failed;
  - no crash (no signal, no sanitizer report);
  - the document named by -o is left as it was, and no temporary file stays beside it.

Usage: lack_of_memory.py <install-root> [sanitized]   (exit 77 for a sanitized build, whose
shadow memory cannot live under an address-space limit)
"""
import os
import re
import subprocess
import sys
import tempfile

import stopped_run

LIMIT_KB = 32000
RECORDS = ('U_DATA|D_DATA|NAME_CELL|SYM|MOD|PIN|DOT|NET|LOCATE|CLUSTER|CHANNEL|PAGE|'
           'BUSLINE_CELL|BNDLE_CELL|PLACE_CELL')


def main():
    if len(sys.argv) > 2 and sys.argv[2] not in ('', '0', 'OFF'):
        print('skipped: sanitized build')
        return 77
    exe = os.path.join(sys.argv[1], 'com', 'netdraw')
    with tempfile.TemporaryDirectory() as d:
        doc = stopped_run.prepare(d)
        r = subprocess.run(['sh', '-c', 'ulimit -v %d && exec "$0" -o "$1" top "$2"' % LIMIT_KB,
                            exe, doc, d], capture_output=True, text=True)
        failures = []
        if r.returncode != 1:
            failures.append('status %d, expected 1' % r.returncode)
        record = re.search(r'^\( abort \) lack of memory at (%s) making\.$' % RECORDS, r.stderr,
                           re.M)
        text = r.stdout == '( Abort ) lack of memory.\n'
        if not record and not text:
            failures.append('no lack-of-memory message')
        if 'Sanitizer' in r.stderr or 'terminate' in r.stderr:
            failures.append('crashed')
        failures += stopped_run.document_failures(d, doc)
        if failures:
            print('\n'.join(failures))
            print('--- stdout\n%s--- stderr\n%s' % (r.stdout[-2000:], r.stderr[-2000:]))
            return 1
        print('ok:', (record.group(0) if record else r.stdout.strip()))
        return 0


if __name__ == '__main__':
    sys.exit(main())
