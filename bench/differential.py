#!/usr/bin/env python3
"""Differential check of two ZELKOR binaries: same inputs, same bytes out.

    differential.py OLD_BINARY NEW_BINARY [--work DIR] [--mutations N]
                    [--statements N] [--seed S] [--jobs J]

Runs both binaries on the same cases and reports every difference in the exit
code, the standard output, the standard error, and the names and bytes of the
files the run leaves in its directory.  A case is a directory of source files
and one or more command lines run one after the other in it (a run with /inc
after the run that wrote the symbol file, for instance).  Each case is written
into a directory, run with OLD, collected, wiped, written again into the same
path and run with NEW, so that paths that appear in the outputs agree.  Every
run has the environment `env -i PATH=/usr/bin:/bin SOURCE_DATE_EPOCH=0` and a
time limit of 10 seconds; a time-out on both sides counts as equal.

The groups of cases:

  benchmark   the startup, x1 and x4 sources of bench/generate.py, each with
              several option sets
  examples    every program under examples/, each with several option sets
  corpus-*    every file of the fuzz corpora, laid out as the fuzz target
              lays it out (fixture files, main file and include file, symbol
              file, or command line)
  mutations   N random mutations of the sources above (deterministic from
              --seed), plain command line
  statements  N random programs of statement lines built from right and wrong
              tokens, comments, strings and macro calls (deterministic from
              --seed), plain command line

Prints a summary line per group and one line per difference; each differing
case is kept under WORK/diffs/NNN (inputs, command lines, both results and
what differs).  Exit status 0 when nothing differs, 1 otherwise.
"""

import argparse
import os
import queue
import random
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIMEOUT = 10.0
ENV = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": "0"}

# Option sets for the examples and the benchmark sources.  "{name}" is the
# base name of the main file; a list of several command lines runs them in
# turn in the same directory.
OPTION_SETS = [
    ("plain", [["{name}"]]),
    ("nolist", [["{name}", "/nolist"]]),
    ("nosrec-notables", [["{name}", "/nosrec", "/notables"]]),
    ("srec-shape", [["{name}", "/srecwidth", "14", "/srectype", "3", "/srecbase", "$8000"]]),
    ("srectype2-wide", [["{name}", "-SRECTYPE", "2", "-srecwidth", "80"]]),
    ("pagelength-debug", [["{name}", "/pagelength", "10", "/debug"]]),
    ("stop", [["/stop", "{name}"]]),
    ("lower-case", [["{lower}.asc", "-list"]]),
    ("then-inc", [["{name}"], ["{name}", "/inc"]]),
    ("then-inc-nolist", [["{name}", "/notables"], ["{name}"], ["{name}", "/inc", "/nolist"]]),
]

# How the source fuzz target picks its options from the input's length.
SOURCE_FUZZ_OPTIONS = [
    [],
    ["/nolist"],
    ["/debug"],
    ["/stop"],
    ["/srecwidth", "14", "/srectype", "3"],
    ["/notables", "/srecbase", "$8000", "/pagelength", "10"],
]
SOURCE_FUZZ_INCLUDE = b"L1: NOP.\n%ENTRY START_ADDRESS L1; FUNCTION = 2; COND HSR1 = 1.\n"
SELF_INCLUDE = b"%INCLUDE 'SELF.INC'.\n%INCLUDE 'INC.INC'.\n"
COMMAND_LINE_FILES = {
    "PROG.ASC": b"L: NOP.\nGOTO L.\n",
    "sub/X.ASC": b"NOP.\n",
    "PROG.SYM": b"\x25\x00\x01\x01L" + b" " * 19 + b"\x00\x00\r\n",
}
SYMBOL_FILE_SOURCE = (b"%TYPE XRQ2, 2048.\nLOOP: GOTO LOOP.\n@M.\n"
                      b"%ORG X := 5. %ENTRY START_ADDRESS LOOP; FUNCTION = 1; COND HSR1 = 1.\n")
# The in-memory file system of the fuzz targets has this working directory.
FUZZ_WORKING_DIRECTORY = "/work"


class Case:
    """Files (relative path -> bytes) and the command lines run on them.

    A mutation case builds its files on demand (build is then a function),
    so that the many mutations are not all held in memory at once."""

    def __init__(self, group, name, files=None, steps=None, build=None, note=""):
        self.group = group
        self.name = name
        self.files = files
        self.steps = steps
        self.build = build
        self.note = note
        self.index = 0

    def materialise(self):
        if self.files is None:
            self.files, self.steps, self.note = self.build()


# --- cases ---------------------------------------------------------------------


def read_dir(directory):
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def option_steps(template, name):
    return [[a.format(name=name, lower=name.lower()) for a in args] for args in template]


def benchmark_cases(work):
    out = os.path.join(work, "sources", "benchmark")
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), out, "--scales", "1,4"],
                   check=True, stdout=subprocess.DEVNULL)
    cases, bases = [], []
    for size in ("startup", "x1", "x4"):
        files = read_dir(os.path.join(out, size))
        bases.append(("benchmark/" + size, files, "BENCH.ASC"))
        for label, template in OPTION_SETS:
            cases.append(Case("benchmark", "%s/%s" % (size, label), dict(files),
                              option_steps(template, "BENCH")))
    return cases, bases


def example_cases():
    directory = os.path.join(ROOT, "examples")
    files = read_dir(directory)
    cases, bases = [], []
    for main in sorted(n for n in files if n.upper().endswith(".ASC")):
        name = main[:-4]
        bases.append(("examples/" + main, files, main))
        for label, template in OPTION_SETS:
            cases.append(Case("examples", "%s/%s" % (name, label), dict(files),
                              option_steps(template, name)))
    return cases, bases


def corpus_files(kind):
    directory = os.path.join(ROOT, "fuzz", "corpus", kind)
    if not os.path.isdir(directory):
        return []
    return sorted(read_dir(directory).items())


def fuzz_path(arg, rundir):
    """An argument naming the fuzz targets' working directory names the run's."""
    if arg == FUZZ_WORKING_DIRECTORY or arg.startswith(FUZZ_WORKING_DIRECTORY + "/"):
        return rundir + arg[len(FUZZ_WORKING_DIRECTORY):]
    return arg


def corpus_cases():
    cases, bases = [], []
    for name, data in corpus_files("source"):
        files = {"PROG.ASC": data, "SUB.INC": SOURCE_FUZZ_INCLUDE}
        steps = [["PROG"]]
        options = SOURCE_FUZZ_OPTIONS[len(data) % len(SOURCE_FUZZ_OPTIONS)]
        if options:
            steps.append(["PROG"] + options)
        bases.append(("corpus/source/" + name, files, "PROG.ASC"))
        for i, step in enumerate(steps):
            cases.append(Case("corpus-source", "%s/%d" % (name, i), dict(files), [step]))
    for name, data in corpus_files("source_and_include"):
        split = data.find(b"\0")
        main, include = (data, b"") if split < 0 else (data[:split], data[split + 1:])
        files = {"PROG.ASC": main, "INC.INC": include, "SELF.INC": SELF_INCLUDE}
        bases.append(("corpus/source_and_include/" + name, files, "PROG.ASC"))
        for i, step in enumerate([["PROG"], ["PROG", "/debug"]]):
            cases.append(Case("corpus-source-and-include", "%s/%d" % (name, i), dict(files),
                              [step]))
    for name, data in corpus_files("symbol_file"):
        files = {"PROG.ASC": SYMBOL_FILE_SOURCE, "PROG.SYM": data}
        cases.append(Case("corpus-symbol-file", name, files, [["PROG", "/INC"]]))
    for name, data in corpus_files("command_line"):
        args = [b""]
        for byte in data:
            if len(args) >= 32:
                break
            if byte in (0, 10):
                args.append(b"")
            else:
                args[-1] += bytes([byte])
        # Arguments are bytes; they reach the program unchanged.
        step = [os.fsdecode(a) for a in args]
        cases.append(Case("corpus-command-line", name, dict(COMMAND_LINE_FILES), [step]))
    return cases, bases


# --- mutations -------------------------------------------------------------------

IDENT_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789"


def macro_names(files):
    names = set()
    for data in files.values():
        for line in data.split(b"\n"):
            words = line.split()
            for i, w in enumerate(words[:-1]):
                if w.upper() == b"%MACRO":
                    names.add(words[i + 1].decode("latin-1"))
    return sorted(names) or ["NOTE"]


def ident(rng, lo, hi):
    n = rng.randint(lo, hi)
    return rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + "".join(
        rng.choice(IDENT_CHARS) for _ in range(n - 1))


def line_starts(data):
    starts = [0]
    i = data.find(b"\n")
    while i >= 0:
        starts.append(i + 1)
        i = data.find(b"\n", i + 1)
    return starts


def mutate_once(rng, data, macros, includes):
    """One edit of the bytes of a source file; returns (bytes, description)."""
    pos = rng.randint(0, len(data))
    if rng.random() < 0.3:
        pos = rng.choice(line_starts(data))

    def insert(text, what):
        if isinstance(text, str):
            text = text.encode("latin-1")
        return data[:pos] + text + data[pos:], "insert %s at %d" % (what, pos)

    def span():
        start = rng.randint(0, len(data))
        return start, min(len(data), start + rng.randint(1, 120))

    op = rng.randrange(24)
    if op == 0:
        return insert("(*", "comment open")
    if op == 1:
        return insert("*)", "comment close")
    if op == 2:
        return insert(rng.choice(["'", '"', "''"]), "quote")
    if op == 3:
        call = "@" + rng.choice(macros) + rng.choice(["", ".", "; ", " @" + rng.choice(macros)])
        return insert(call, "macro call")
    if op == 4:
        name = rng.choice(["X.INC", "X.INC", "x.inc"] + includes)
        return insert("%%INCLUDE '%s'%s.\n" % (name, rng.choice(["", "; FUNCTION = 3"])),
                      "include")
    if op == 5:
        name = rng.choice([ident(rng, 1, 8), rng.choice(macros)])
        s, e = span()
        body = data[s:e].replace(b"'", b"").replace(b"\n", b" ")[:72].decode("latin-1")
        body = rng.choice([body, "@" + name, "NOP", "@%s; @%s" % (name, name), ""])
        return insert("%%MACRO %s '%s'.\n" % (name, body), "macro definition")
    if op == 6:
        byte = rng.choice([b"\0", b"\xa0", b"\x1a", b"\r", b"\n", b"\r\n", b"\t"])
        return insert(byte, "byte %r" % byte)
    if op == 7:
        s, e = span()
        return data[:s] + data[s:e].lower() + data[e:], "lower-case %d..%d" % (s, e)
    if op == 8:
        n = rng.randint(121, 400)
        filler = rng.choice([
            " " * n,
            ("(* " + "LONG COMMENT " * 40)[: n - 3] + " *)",
            "NOP; " * (n // 5) + "NOP.",
            "AU A := A + 1; " * (n // 15) + "END.",
            "%%MACRO L%d '%s'." % (n, "N" * 60),
        ])
        return insert(filler + rng.choice(["", "\n"]), "long line of %d" % n)
    if op == 9:
        name = ident(rng, 22, 60)
        text = rng.choice(["%s: NOP.\n" % name, "GOTO %s." % name, name, "@" + name,
                           "%%MACRO %s 'NOP'.\n" % name, "%%ORG %s := *." % name])
        return insert(text, "long name")
    if op == 10:
        digits = rng.randint(10, 60)
        text = rng.choice([
            "".join(rng.choice("0123456789") for _ in range(digits)),
            "$" + "".join(rng.choice("0123456789ABCDEFabcdef") for _ in range(digits)),
            "%" + "".join(rng.choice("01") for _ in range(digits)),
            "#" + "9" * digits,
            "AU A := #%s." % ("1" * digits),
            "%%ORG %s." % ("7" * digits),
        ])
        return insert(text, "long number")
    if op == 11:
        token = rng.choice(["$", "%", "#", ":=", "<", "<-", "->", "%%", "@", ".", ";", ","])
        return insert(token, "token %s" % token)
    if op in (12, 13, 14):
        s, e = span()
        return data[:s] + data[e:], "delete %d..%d" % (s, e)
    if op in (15, 16):
        s, e = span()
        return data[:e] + data[s:e] + data[e:], "double %d..%d" % (s, e)
    if op in (17, 18):
        lines = data.split(b"\n")
        if len(lines) < 2:
            return data + b"\n" + data, "double the file"
        i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
        return b"\n".join(lines), "swap lines %d and %d" % (i + 1, j + 1)
    if op == 19:
        s, e = span()
        return data[:s] + data[s:e].upper() + data[e:], "upper-case %d..%d" % (s, e)
    if op == 20:
        return insert(rng.choice(["%PAGE.", "%TYPE XRQ2, 256.", "%ORG 3, 0.", "%ORG #, 0.",
                                  "%ENTRY START_ADDRESS *; FUNCTION = 15; COND HSR1 = 1.",
                                  "%ORG 0, 511."]) + "\n", "directive")
    if op == 21:
        return insert("(* %s *)%s" % (ident(rng, 1, 30), rng.choice(["", "\n"])), "comment")
    if op == 22:
        return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"), "CR LF line ends"
    return data[:pos], "truncate at %d" % pos


def mutation_builder(index, seed, bases):
    def build():
        rng = random.Random("%s/%d" % (seed, index))
        base_name, base_files, main = rng.choice(bases)
        files = dict(base_files)
        sources = sorted(n for n in files if n.upper().endswith((".ASC", ".INC")))
        includes = [n for n in sources if n.upper().endswith(".INC")]
        target = main if rng.random() < 0.6 or len(sources) < 2 else rng.choice(sources)
        macros = macro_names(files)
        notes = ["base %s, file %s" % (base_name, target)]
        data = files[target]
        for _ in range(rng.choice([1, 1, 2, 3, 4, 6])):
            data, what = mutate_once(rng, data, macros, includes)
            notes.append(what)
        files[target] = data
        if rng.random() < 0.5 and "X.INC" not in files:
            lines = base_files[main].split(b"\n")
            s = rng.randrange(len(lines))
            files["X.INC"] = b"\n".join(lines[s:s + rng.randint(1, 8)]) + b"\n"
            notes.append("X.INC from lines %d.. of %s" % (s + 1, main))
        return files, [[main[:-4]]], "\n".join(notes)

    return build


def mutation_cases(count, seed, bases):
    return [Case("mutations", "%04d" % i, build=mutation_builder(i, seed, bases))
            for i in range(count)]


# Tokens of statements, the right ones and the wrong ones: operators whole and
# cut, numbers in and out of range, names with the characters that go on a
# name, comments closed, opened inside and left open, strings, macro calls.
STATEMENT_TOKENS = [
    "AU", "A", "B", "P", "CHAN", "CIR", "GOTO", "END", "NOP", "RAM", "DIOB", "PRM7", "L1",
    ":=", ":=<<", ":=>>", ":=R>", ":=R", ":=<", "+", "!", "-", "->", "<-", "<", ">", ",", ";",
    "=", ")", "(", "*", "/", "1", "65535", "99999", "123456", "$FFFF", "$FFFFF", "$G", "#0",
    "#", "#$1", "%101", "%ORG", "%XYZ", "A/B", "/1", "X$1", "P%Q", "_X", "12AB", "lower",
    "NAME_OF_TWENTY_ONE_CHX", "Q" * 30, "(* c *)", "(* a **)", "(*)", "(* (*) *)",
    "(* (* x *)", "(* open", "*)", "'s.t'", "'open", "@M1", "@M2", "@", "@1", ".", "..", "\t",
]


def statement_builder(index, seed):
    def build():
        rng = random.Random("statements/%s/%d" % (seed, index))
        lines = ["%TYPE XRQ2, 2048; %ORG 0.", "%MACRO M1 'AU A := A + 1'.", "%MACRO M2 '(* c *)'."]
        for _ in range(rng.randint(1, 10)):
            lead = rng.choice(["", "        ", "\t", "L%d: " % rng.randint(1, 3), " "])
            body = "".join(rng.choice(STATEMENT_TOKENS) + rng.choice([" ", "", " ", "  ", "\t"])
                           for _ in range(rng.randint(0, 12)))
            end = rng.choice([".", ".", "", ". (* rem *)", ".(* rem", ";",
                              " " * rng.randint(60, 100) + "TAIL."])
            lines.append(lead + body + end)
        lines.append("END.")
        text = "\n".join(lines) + ("\n" if rng.random() < 0.8 else "")
        return {"T.ASC": text.encode("latin-1")}, [["T"]], "random statements"

    return build


def statement_cases(count, seed):
    return [Case("statements", "%04d" % i, build=statement_builder(i, seed))
            for i in range(count)]


# --- running ---------------------------------------------------------------------


class Step:
    def __init__(self, code, stdout, stderr, timed_out, files):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr
        self.timed_out = timed_out
        self.files = files


def write_files(directory, files):
    for rel, data in files.items():
        path = os.path.join(directory, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def snapshot(directory):
    """Every entry under the directory: relative path -> bytes (None for a
    directory, "-> target" for a symbolic link)."""
    out = {}
    for top, dirs, names in os.walk(directory):
        for name in sorted(dirs + names):
            path = os.path.join(top, name)
            rel = os.path.relpath(path, directory)
            if os.path.islink(path):
                out[rel] = ("-> " + os.readlink(path)).encode()
            elif os.path.isdir(path):
                out[rel] = None
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    out[rel] = f.read()
            else:
                out[rel] = b"(special file)"
    return out


def execute(binary, args, cwd):
    proc = subprocess.Popen([binary] + args, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
        return proc.returncode, out, err, False
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, err = proc.communicate()
        return proc.returncode, out, err, True


def run_side(binary, case, rundir):
    shutil.rmtree(rundir, ignore_errors=True)
    os.makedirs(rundir)
    write_files(rundir, case.files)
    steps = []
    for args in case.steps:
        args = [fuzz_path(a, rundir) for a in args]
        code, out, err, timed_out = execute(binary, args, rundir)
        steps.append(Step(code, out, err, timed_out, snapshot(rundir)))
        if timed_out:
            break
    shutil.rmtree(rundir, ignore_errors=True)
    return steps


def compare(old, new):
    """What differs between the two lists of steps, as short phrases."""
    found = []
    for i, (a, b) in enumerate(zip(old, new)):
        where = "step %d: " % (i + 1) if len(old) > 1 or len(new) > 1 else ""
        if a.timed_out or b.timed_out:
            if a.timed_out != b.timed_out:
                found.append(where + "time-out in %s only" % ("old" if a.timed_out else "new"))
            continue
        if a.code != b.code:
            found.append(where + "exit code %d vs %d" % (a.code, b.code))
        if a.stdout != b.stdout:
            found.append(where + "stdout")
        if a.stderr != b.stderr:
            found.append(where + "stderr")
        for rel in sorted(set(a.files) | set(b.files)):
            if rel not in b.files:
                found.append(where + "file %s only in old" % rel)
            elif rel not in a.files:
                found.append(where + "file %s only in new" % rel)
            elif a.files[rel] != b.files[rel]:
                found.append(where + "file %s" % rel)
    if len(old) != len(new):
        found.append("%d steps vs %d" % (len(old), len(new)))
    return found


def keep_difference(directory, case, rundir, old, new, found):
    shutil.rmtree(directory, ignore_errors=True)
    write_files(os.path.join(directory, "input"), case.files)
    with open(os.path.join(directory, "command.txt"), "wb") as f:
        text = "# run in %s (the same path for old and new)\n" % rundir
        for args in case.steps:
            text += "zelkor %s\n" % " ".join(shlex.quote(fuzz_path(a, rundir)) for a in args)
        f.write(os.fsencode(text))
    with open(os.path.join(directory, "differences.txt"), "w") as f:
        f.write("%s %s\n" % (case.group, case.name))
        if case.note:
            f.write(case.note + "\n")
        f.write("".join(line + "\n" for line in found))
    for side, steps in (("old", old), ("new", new)):
        for i, s in enumerate(steps):
            d = os.path.join(directory, side, "step%d" % (i + 1))
            os.makedirs(d)
            with open(os.path.join(d, "exit_code"), "w") as f:
                f.write("%s%s\n" % (s.code, " (time-out)" if s.timed_out else ""))
            for name, data in (("stdout", s.stdout), ("stderr", s.stderr)):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            files = os.path.join(d, "files")
            os.makedirs(files)
            for rel, data in s.files.items():
                path = os.path.join(files, rel)
                if data is None:
                    os.makedirs(path, exist_ok=True)
                else:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=__doc__.split("\n\n", 1)[1])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--work", default="/tmp/zelkor-differential")
    ap.add_argument("--mutations", type=int, default=3000)
    ap.add_argument("--statements", type=int, default=1000)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()

    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    for b in (old, new):
        if not os.access(b, os.X_OK):
            raise SystemExit("not an executable: %s" % b)
    work = os.path.abspath(args.work)
    diffs = os.path.join(work, "diffs")
    for sub in ("run", "diffs"):
        shutil.rmtree(os.path.join(work, sub), ignore_errors=True)
    os.makedirs(diffs)

    started = time.monotonic()
    cases, bases = [], []
    for make in (benchmark_cases, lambda w: example_cases(), lambda w: corpus_cases()):
        c, b = make(work)
        cases += c
        bases += b
    cases += mutation_cases(args.mutations, args.seed, bases)
    cases += statement_cases(args.statements, args.seed)
    for i, case in enumerate(cases):
        case.index = i

    slots = queue.Queue()
    for j in range(max(1, args.jobs)):
        slots.put(os.path.join(work, "run", "slot%d" % j, "case"))
    lock = threading.Lock()
    done = [0]

    def run_case(case):
        rundir = slots.get()
        try:
            case.materialise()
            a = run_side(old, case, rundir)
            b = run_side(new, case, rundir)
            found = compare(a, b)
            if found:
                keep_difference(os.path.join(diffs, "%03d" % case.index), case, rundir, a, b,
                                found)
            with lock:
                done[0] += 1
                if done[0] % 500 == 0:
                    sys.stdout.flush()
                    print("  ... %d of %d cases" % (done[0], len(cases)), file=sys.stderr)
            return found
        finally:
            if case.group in ("mutations", "statements"):
                case.files = None  # built again if ever needed; keeps memory small
            slots.put(rundir)

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(run_case, cases))

    groups = {}
    for case, found in zip(cases, results):
        g = groups.setdefault(case.group, [0, 0])
        g[0] += 1
        g[1] += bool(found)
    print("old: %s\nnew: %s" % (old, new))
    for name, (count, differing) in groups.items():
        print("%-26s %5d cases, %4d with differences" % (name, count, differing))
    total = sum(bool(f) for f in results)
    for case, found in zip(cases, results):
        if found:
            print("DIFFERENCE %s/%03d  %s %s: %s" % (diffs, case.index, case.group, case.name,
                                                   "; ".join(found)))
    print("%d cases, %d with differences, %.1f s" % (len(cases), total,
                                                    time.monotonic() - started))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
