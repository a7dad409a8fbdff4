#!/usr/bin/env python3
"""Interrupts the installed netdraw while it draws a design of 20000 gates and checks how it
ends: " netdraw abort " on standard error, status 1, the document named by -o left as it was
and no temporary file beside it.

Usage: interrupt.py <install-root>
"""
import os
import signal
import subprocess
import sys
import tempfile

import stopped_run


def main():
    exe = os.path.join(sys.argv[1], 'com', 'netdraw')
    with tempfile.TemporaryDirectory() as d:
        doc = stopped_run.prepare(d)
        p = subprocess.Popen([exe, '-o', doc, 'top', d], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        seen = []
        # "Composing drawing data..." comes once the document is open and the interrupt is
        # caught; drawing the design takes seconds after it.
        for line in p.stderr:
            seen.append(line)
            if line.startswith('Composing drawing data'):
                p.send_signal(signal.SIGINT)
                break
        rest = p.stderr.read()
        status = p.wait()
        failures = []
        if status != 1:
            failures.append('status %d, expected 1' % status)
        if not rest.endswith(' netdraw abort \n'):
            failures.append('no " netdraw abort " at the end of standard error')
        if 'finished.' in rest:
            failures.append('the drawing finished before the interrupt')
        failures += stopped_run.document_failures(d, doc)
        if failures:
            print('\n'.join(failures))
            print('--- stderr\n%s%s' % (''.join(seen)[-1000:], rest[-1000:]))
            return 1
        print('ok: interrupted, status 1, document kept')
        return 0


if __name__ == '__main__':
    sys.exit(main())
