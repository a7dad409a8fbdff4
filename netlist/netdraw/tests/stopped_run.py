"""The setting of the tests that stop netdraw in the middle of a run: a generated design of
20000 gates beside an earlier document, and the check that the stopped run left that document
as it was and nothing else behind."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'bench'))
import netdraw_bench  # noqa: E402

EARLIER = '%!PS earlier document\n'


def prepare(d):
    """Writes the design and the earlier document into d; returns the document's path."""
    netdraw_bench.write_design(d, 20000)
    doc = os.path.join(d, 'out.ps')
    with open(doc, 'w') as f:
        f.write(EARLIER)
    return doc


def document_failures(d, doc):
    """What the stopped run did to the folder, as a list of failures."""
    failures = []
    with open(doc) as f:
        if f.read() != EARLIER:
            failures.append('the earlier document was changed')
    left = sorted(set(os.listdir(d)) - {'out.ps', 'top.nld'} -
                  {c + '.pcd' for c in netdraw_bench.CELLS})
    if left:
        failures.append('left behind: %s' % ' '.join(left))
    return failures
