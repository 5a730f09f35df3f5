#!/usr/bin/env python3
"""vg_filter.py LOG PATTERN: prints the memcheck errors of LOG whose stack
mentions PATTERN (for example zelm.so) and exits 1 when there is any.
Errors inside R itself are counted but not held against zelm."""
import re
import sys


def main():
    log, pattern = sys.argv[1], sys.argv[2]
    blocks, cur = [], None
    with open(log, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            body = re.sub(r"^==\d+== ?", "", line)
            if re.match(r"^==\d+== \S", line) and not body.startswith(("at ", "by ")) \
                    and cur is None and not re.match(r"(Memcheck|Copyright|Using|Command|"
                                                     r"HEAP|LEAK|ERROR SUMMARY|For |"
                                                     r"in use|total heap|definitely|"
                                                     r"indirectly|possibly|still|"
                                                     r"suppressed|Rerun|Parent PID|"
                                                     r"All heap|Searching)", body):
                cur = [body]
                blocks.append(cur)
            elif cur is not None:
                if body == "":
                    cur = None
                else:
                    cur.append(body)
    ours = [b for b in blocks if any(pattern in l for l in b)]
    for b in ours:
        print("\n".join(b))
        print()
    print("valgrind: %d error reports, %d involving %s" % (len(blocks), len(ours), pattern))
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main())
