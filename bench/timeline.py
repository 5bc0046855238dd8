#!/usr/bin/env python3
"""Sums up a conversion's time line (MOVARO_TIMELINE=FILE movaro-cli convert ...):
for each thread, the time of each stage (a span inside another one of the
same thread counts for the inner stage only), the waits, and the share of
the run's wall time the thread was busy.

    bench/timeline.py FILE
"""
import collections
import sys


def main(path):
    spans = collections.defaultdict(list)
    names = {}
    with open(path, encoding='utf-8') as f:
        next(f)
        for line in f:
            thread, name, stage, start, end = line.rstrip('\n').split('\t')
            spans[thread].append((int(start), int(end), stage))
            names[thread] = name
    if not spans:
        sys.exit(f'{path}: no spans')
    wall = max(e for s in spans.values() for _, e, _ in s) - min(b for s in spans.values() for b, _, _ in s)
    print(f'wall {wall / 1e6:.3f} s')
    for thread in sorted(spans, key=int):
        own = collections.Counter()
        # Sorted by start, outer spans first: each span's time goes to its
        # stage minus the spans nested in it.
        items = sorted(spans[thread], key=lambda s: (s[0], -s[1]))
        stack = []
        for start, end, stage in items:
            while stack and stack[-1][1] <= start:
                stack.pop()
            own[stage] += end - start
            if stack and end <= stack[-1][1]:
                own[stack[-1][2]] -= end - start
            stack.append((start, end, stage))
        waits = sum(t for st, t in own.items() if st.startswith('wait'))
        busy = sum(own.values()) - waits
        print(f'thread {thread} ({names[thread]}): busy {busy / 1e6:.3f} s ({100 * busy / wall:.0f} % of wall), '
              f'waiting {waits / 1e6:.3f} s')
        for stage, t in own.most_common():
            print(f'    {stage:<13} {t / 1e6:8.3f} s  {100 * t / wall:5.1f} %')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
