#!/usr/bin/env python3
"""Summarises a memcheck log of zelm-ct against the list of known reports.

Usage: ct_summary.py LOG KNOWN

Every memcheck error (a branch or a memory index that depends on secret
data) is keyed by the function it occurs in and the text of its source
line, so that the key survives edits that move lines.  Keys listed in KNOWN
are explained reports; any other report fails the check.  zelm-ct branches
once on purpose in ct_canary; that report must be present (else nothing was
marked secret) and is not counted.  Exit status: 0 when every report is
known and the canary was seen.
"""
import re
import sys


def strip_brackets(text, open_ch, close_ch):
    out, depth = [], 0
    for ch in text:
        if ch == open_ch:
            depth += 1
        elif ch == close_ch:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def function_name(frame):
    """'int ns::f<P>(args) (file:line)' -> 'ns::f'."""
    name = frame
    # drop the trailing "(file:line)" or "(in /lib...)"
    name = re.sub(r"\s*\((?:in )?[^()]*\)\s*$", "", name)
    name = name.replace("(anonymous namespace)", "anon")
    name = strip_brackets(name, "<", ">")
    name = strip_brackets(name, "(", ")")
    name = name.strip().split(" ")[-1]
    return name


FRAME = re.compile(r"^==\d+==\s+(?:at|by) 0x[0-9A-F]+: (.*?)(?: \((/[^:()]*):(\d+)\))?$")


def parse(log_path):
    reports = []
    current = None
    with open(log_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^==\d+== (Conditional jump or move depends on uninitialised"
                         r" value\(s\)|Use of uninitialised value of size \d+|"
                         r"Syscall param .*|Invalid (?:read|write) of size \d+)", line)
            if m:
                current = {"kind": m.group(1), "frames": []}
                reports.append(current)
                continue
            if current is None:
                continue
            # The error's own stack ends at a blank line or at the origin
            # stack that --track-origins adds.
            if "Uninitialised value was created" in line or re.match(r"^==\d+== ?$", line):
                current = None
                continue
            fm = FRAME.match(line)
            if fm:
                current["frames"].append((fm.group(1), fm.group(2), fm.group(3)))
    return reports


def source_text(path, lineno):
    try:
        with open(path, errors="replace") as f:
            lines = f.readlines()
        return " ".join(lines[int(lineno) - 1].split())
    except (OSError, IndexError, ValueError, TypeError):
        return "?"


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    reports = parse(sys.argv[1])
    known = []
    with open(sys.argv[2]) as f:
        for line in f:
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in line.split("@@")]
            if len(parts) >= 3:
                known.append({"function": parts[0], "line": parts[1], "reason": parts[2],
                              "seen": 0})
    seen = {}
    canary = 0
    for r in reports:
        if not r["frames"]:
            continue
        text, path, lineno = r["frames"][0]
        if function_name(text).split("::")[-1] == "ct_canary":
            canary += 1
            continue
        key = (function_name(text), source_text(path, lineno) if path else "?")
        where = "%s:%s" % (path.split("/src/")[-1] if path else "?", lineno)
        entry = seen.setdefault(key, {"count": 0, "kind": r["kind"], "where": where})
        entry["count"] += 1
    unexplained = 0
    for (func, text), entry in sorted(seen.items(), key=lambda kv: kv[1]["where"]):
        match = None
        for k in known:
            # Unqualified names: namespaces come and go as code moves.
            if k["function"].split("::")[-1] == func.split("::")[-1] and k["line"] == text:
                match = k
                break
        if match:
            match["seen"] += entry["count"]
            print("known       %-40s %s  [%s]" % (entry["where"], func, match["reason"]))
        else:
            unexplained += 1
            print("UNEXPLAINED %-40s %s: %s\n            %s" % (entry["where"], func,
                                                            entry["kind"], text))
    for k in known:
        if k["seen"] == 0:
            print("not seen    %s @@ %s (stale entry, or its variant did not run)"
                  % (k["function"], k["line"]))
    print("constant-time check: %d distinct report sites, %d known, %d unexplained"
          % (len(seen), len(seen) - unexplained, unexplained))
    if canary == 0:
        # zelm-ct branches once on a poisoned byte on purpose.
        print("constant-time check: the deliberate report of ct_canary is missing;"
              " secret data is not being marked (build without ZELM_CT_VALGRIND?)")
        return 1
    print("constant-time check: the deliberate report of ct_canary was seen")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
