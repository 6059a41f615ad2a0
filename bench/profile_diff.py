#!/usr/bin/env python3
"""What a further source byte costs, by function.

    profile_diff.py SMALL.callgrind LARGE.callgrind EXTRA_BYTES [ROWS]

Subtracts the exclusive instruction counts of each function in the profile of
the small source from those in the profile of the large one (both written by
valgrind --tool=callgrind) and divides by the bytes the large source adds.
Functions are merged by name without their argument lists, so that the
clones of one function count together.
"""

import re
import subprocess
import sys


def load(path):
    out = subprocess.run(["callgrind_annotate", "--auto=no", "--threshold=100", path],
                         capture_output=True, text=True, check=True).stdout
    costs = {}
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)", line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        name = re.sub(r" \[/[^]]*\]$", "", m.group(2))
        name = re.sub(r"^(\?\?\?|\./[^:]*|/[^:]*):", "", name)
        name = name.replace("zelkor::", "").replace("(anonymous namespace)::", "")
        if not name.startswith("std::_Function_handler"):
            name = re.sub(r"\(.*", "", name)
        else:
            name = "std::function call"
        costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs


def main():
    small, large = load(sys.argv[1]), load(sys.argv[2])
    extra = float(sys.argv[3])
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 30
    total = sum(large.values()) - sum(small.values())
    print("exclusive cost of the %d further source bytes: %s Ir, %.1f Ir/byte"
          % (extra, "{:,}".format(total), total / extra))
    print("%16s  %12s  %6s  %s" % ("Ir", "Ir/byte", "share", "function"))
    diffs = sorted(((large.get(k, 0) - small.get(k, 0), k) for k in set(small) | set(large)),
                   reverse=True)
    for diff, name in diffs[:rows]:
        print("%16s  %12.1f  %5.1f%%  %s" % ("{:,}".format(diff), diff / extra,
                                             100.0 * diff / total, name[:90]))


if __name__ == "__main__":
    main()
