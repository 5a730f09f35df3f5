#!/usr/bin/env python3
"""vg_filter.py LOG PATTERN: prints the memcheck errors of LOG whose stack
mentions PATTERN (for example zelm.so) and exits 1 when there is any.
Errors inside R itself are counted but not held against zelm."""
import re
import sys


# The headers of memcheck's error reports.
KINDS = re.compile(r"(Conditional jump or move|Use of uninitialised value|"
                   r"Invalid (read|write|free)|Syscall param|Mismatched free|"
                   r"Source and destination overlap|Argument '.*' of function|"
                   r"[\d,]+ bytes in [\d,]+ blocks are definitely lost|"
                   r"Process terminating)")


def main():
    log, pattern = sys.argv[1], sys.argv[2]
    blocks, cur = [], None
    with open(log, errors="replace") as f:
        for line in f:
            body = re.sub(r"^==\d+== ?", "", line.rstrip("\n"))
            if KINDS.match(body):
                cur = [body]
                blocks.append(cur)
            elif cur is not None:
                if body.strip() == "" or not body.startswith(" "):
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
