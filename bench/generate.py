#!/usr/bin/env python3
"""Generate the benchmark sources for ZELKOR.

The base program fills the largest ROM (%TYPE XRQ2, 2048.): four banks, each
with 384 statements of code at words 0..383 and a complete entry table (16
functions x 16 entry points) at words 384..511.  Its statements mix every kind
of subinstruction; labels, branches, macros, several include files and
comments are spread through it.

Because the ROM caps the statements, the larger members of the family (4x,
16x and 64x the lines of the base) grow only by lines that produce no word:
comment lines, blank lines, lines of macro calls whose bodies are comments,
and %PAGE directives.

A comparable source for GNU as is written too: 2,048 statements (one .long
with a comment per line, a label on every eighth line) of about 150 KB.

Everything is deterministic: the same arguments give the same bytes.

Usage:
    generate.py OUTDIR [--scales 1,4,16,64] [--seed N] [--check ZELKOR]

Writes OUTDIR/x1, OUTDIR/x4, ... (each with BENCH.ASC and its include files),
OUTDIR/startup/BENCH.ASC (the smallest program with the same geometry, for the
start-up cost) and OUTDIR/gas/bench.s.  With --check, every ZELKOR case is
assembled in a scratch copy and must end with exit code 0 and write all four
output files.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

BANKS = 4
CODE_WORDS = 384  # words 384..511 of each bank hold the entry table
ROUTINES = 64  # per bank: 16 functions x 4 entry directives
MAX_LINE = 96  # the scanner reads 100 characters of a line
INDENT = " " * 8

MAIN = "BENCH.ASC"
MACRO_FILE = "MACROS.INC"
BANK_FILES = ["BANK%d.INC" % b for b in range(BANKS)]
OUTPUTS = ["BENCH.S19", "BENCH.LST", "BENCH.TAB", "BENCH.SYM"]

# --- vocabulary of the machine --------------------------------------------

A_SOURCES = ["P_LOW", "P_HIGH", "DEC", "CHAN_REG", "BYTE_0", "P", "A", "SR",
             "DIOB", "TCR1", "TCR2", "ERT", "ZERO"]
B_SOURCES = ["P", "A", "SR", "DIOB"]
DESTS = ["A", "SR", "ERT", "DIOB", "P_HIGH", "P_LOW", "P", "LINK", "CHAN_REG",
         "DEC", "CHAN_DEC", "TCR1", "TCR2", "NIL"]
CHAN_DESTS = {"CHAN_REG", "CHAN_DEC"}
OPERATORS = [":=", ":=", ":=", ":=<<", ":=>>", ":=R>"]
CONDITIONS = ["LESS_THAN", "LOW_SAME", "V", "N", "C", "Z", "FLAG2", "FLAG1",
              "FLAG0", "TDL", "MRL", "LSL", "HSQ1", "HSQ0", "PSL", "PIN"]
PSC_VALUES = ["PAC", "HIGH", "LOW"]
PAC_VALUES = ["NO_CHANGE", "HIGH", "LOW", "TOGGLE", "NO_DETECT", "LOW_HIGH",
              "HIGH_LOW", "ANY_TRANS"]
TBS_VALUES = ["IN_M1_C1", "IN_M2_C1", "IN_M1_C2", "IN_M2_C2", "OUT_M1_C1",
              "OUT_M2_C1", "OUT_M1_C2", "OUT_M2_C2"]
FLAGS = ["FLAG0", "FLAG1", "FLAG2"]
SEQS = ["END", "REPEAT", "DEC_RETURN"]

WORDS = ("period high time low edge match rise fall link service request "
         "parameter channel pin scheduled update host counter capture compare "
         "transition pulse width window timer base interrupt flag state next "
         "previous latch pending measure accumulate count reload").split()

# Macro bodies are at most 72 characters.  The NOTE macros expand to nothing
# but a comment; the padding lines of the larger sources call them.
NOTE_MACROS = [
    ("NOTE", "(* NOTE: A MACRO WHOSE WHOLE BODY IS ONE COMMENT *)"),
    ("REMARK", "(* REMARK: EXPANDS TO A COMMENT, NO TOKEN AT ALL *)"),
    ("SEE_ABOVE", "(* SEE THE ROUTINE ABOVE *)"),
]
CODE_MACROS = [
    # name, body, properties of the statement it makes
    ("SCHEDULE", "AU ERT := ERT + P; CHAN WRITE_MER, NEG_MRL", {"wm": True}),
    ("LOAD_PERIOD", "RAM P <- PRM0; AU ERT := TCR1", {}),
    ("STEP_A", "AU A := A + 1", {}),
    ("DROP_FLAG", "CHAN CLEAR FLAG0, CIR", {}),
    ("MATCH_NOW", "AU A := P + 5; CHAN MATCH_EQUAL", {}),
    ("FINISH", "END", {"end": True}),
    ("ARM_AND_END", "@SCHEDULE; END", {"wm": True, "end": True}),
    ("SAVE_EDGE", "RAM DIOB -> PRM2; AU DIOB := ERT", {}),
]


class Statement:
    """One statement: its subinstructions and what the next one must know."""

    def __init__(self, parts, dest_chan=False, write_mer=False, read_mer=False,
                 end=False):
        self.parts = parts
        self.dest_chan = dest_chan
        self.write_mer = write_mer
        self.read_mer = read_mer
        self.end = end

    def text(self):
        return "; ".join(self.parts) + "."


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def words(self, lo, hi):
        return " ".join(self.pick(WORDS) for _ in range(self.r.randint(lo, hi)))

    # --- AU -----------------------------------------------------------------

    def au_expression(self, immediate):
        a = self.pick(A_SOURCES)
        b = self.pick(B_SOURCES)
        if immediate:
            n = self.r.randint(2, 255)
            return self.pick([
                "%s + %d" % (a, n), "%s + #%d" % (a, n), "%d" % n,
                "#$%02X" % n, "#%%%s" % format(n, "b"), "%s + IMMED_1" % a,
                "IMMED_0", "%s + #0" % a,
            ])
        return self.pick([
            a, a, "%s + %s" % (a, b), "%s + 1" % a, "%s + %s + 1" % (a, b),
            "%s - 1" % a, "%s + !%s" % (a, b), "%s - %s - 1" % (a, b),
            "%s - %s" % (a, b), "%s + !%s + 1" % (a, b), "%s + MAX" % a,
            "!0", "%s + $FFFF" % a, "%s + 0" % a,
        ])

    def au(self, immediate=False, shift_ok=False):
        """An AU subinstruction; returns (text, dest, read_mer)."""
        dest = self.pick(DESTS)
        op = self.pick(OPERATORS)
        items = []
        read_mer = False
        if not immediate and self.chance(0.08):
            # READ_MER takes the A bus; the A operand moves to the B bus.
            src = self.pick(B_SOURCES)
            read_mer = True
            if self.chance(0.5):
                return ("READ_MER; AU %s %s %s" % (dest, op, src), dest, True)
            items.append("%s %s %s" % (dest, op, src))
            items.append("READ_MER")
        else:
            items.append("%s %s %s" % (dest, op, self.au_expression(immediate)))
        if shift_ok and self.chance(0.3):
            shifts = ["NSHIFT", "CCL", "NCCL"] + ([] if dest == "SR" else ["SHIFT"])
            items.append(self.pick(shifts))
        prefix = "AU " if self.chance(0.75) or dest in ("A",) else ""
        return (prefix + ", ".join(items), dest, read_mer)

    # --- RAM, channel, flow -------------------------------------------------

    def ram(self):
        reg = self.pick(["P", "DIOB"])
        d = self.pick(["<-", "->"])
        kind = self.r.randint(0, 9)
        if kind <= 3:
            return "RAM %s %s PRM%d" % (reg, d, self.r.randint(0, 7))
        if kind == 4:
            return "RAM %s %s BY_DIOB" % (reg, d)
        if kind == 5:
            return "RAM %s %s %d" % (reg, d, 2 * self.r.randint(0, 127))
        if kind == 6:
            return "RAM %s %s (%d, %d)" % (reg, d, self.r.randint(0, 15),
                                           self.r.randint(0, 7))
        if kind == 7:
            return "RAM %s <- #0" % reg
        target = self.pick(["PRM%d" % self.r.randint(0, 7), "BY_DIOB"])
        return "RAM #0 -> %s" % target

    def flag_op(self):
        return "%s %s" % (self.pick(["SET", "CLEAR"]), self.pick(FLAGS))

    def channel(self, items):
        """Channel items as one list; CHAN is optional unless an item needs it."""
        self.r.shuffle(items)
        needs_chan = any(i.split()[0] in ("SET", "CLEAR", "CIR", "MATCH_EQUAL",
                                          "MATCH_GTE") for i in items)
        if needs_chan or self.chance(0.6):
            return ["CHAN " + ", ".join(items)]
        # Without CHAN each item may also stand as a subinstruction of its own.
        if self.chance(0.5):
            return items
        return [", ".join(items)]

    def branch_target(self, labels):
        return self.pick(labels)

    def flushing(self):
        return self.pick(["", "", ", FLUSH", ", NO_FLUSH"])

    # --- statements by format -----------------------------------------------

    def format1(self, prev, labels):
        """AU with RAM, shift control and sequencing."""
        parts, dest, rm = [], None, False
        if self.chance(0.85):
            text, dest, rm = self.au(shift_ok=True)
            parts.append(text)
        if not parts or self.chance(0.55):
            parts.append(self.ram())
        end = False
        if self.chance(0.12):
            seq = self.pick(SEQS)
            if not (seq == "END" and dest in CHAN_DESTS):
                parts.append(seq)
                end = seq == "END"
        self.r.shuffle(parts)
        return Statement(parts, dest_chan=dest in CHAN_DESTS, read_mer=rm, end=end)

    def format2(self, prev, labels):
        """AU with channel control."""
        parts, dest, rm = [], None, False
        if self.chance(0.7):
            text, dest, rm = self.au()
            parts.append(text)
        pool = []
        if self.chance(0.4):
            pool.append(self.pick(["NEG_TDL", "NEG_MRL", "NEG_TDL, NEG_MRL"]))
        if self.chance(0.3):
            pool.append("PIN := " + self.pick(PSC_VALUES))
        if self.chance(0.4):
            pool.append("PAC := " + self.pick(PAC_VALUES))
        if self.chance(0.2):
            pool.append("NEG_LSL")
        write_mer = False
        if not prev.dest_chan and not rm and self.chance(0.3):
            pool.append("WRITE_MER")
            write_mer = True
        if self.chance(0.3):
            pool.append("CIR")
        if self.chance(0.4):
            pool.append(self.flag_op())
        if not pool:
            pool.append("CIR")
        parts.extend(self.channel(pool))
        end = False
        if self.chance(0.15) and dest not in CHAN_DESTS:
            parts.append(self.pick(SEQS))
            end = parts[-1] == "END"
        return Statement(parts, dest_chan=dest in CHAN_DESTS, write_mer=write_mer,
                         read_mer=rm, end=end)

    def format3(self, prev, labels):
        """Conditional branch with channel control."""
        kind = self.r.randint(0, 9)
        pin_branch = False
        if kind == 0:
            cond = "TRUE"
        elif kind == 1:
            cond = "FALSE"
        else:
            name = self.pick(CONDITIONS)
            pin_branch = name == "PIN"
            value = self.pick(["TRUE", "FALSE", "0", "1", "7"])
            cond = "%s = %s" % (name, value)
        parts = ["IF %s THEN GOTO %s%s" % (cond, self.branch_target(labels),
                                             self.flushing())]
        pool = []
        if self.chance(0.2):
            pool.append("CONFIG := " + self.pick(["P", "BY_UCOD"]))
        else:
            if self.chance(0.3):
                pool.append("PIN := " + self.pick(PSC_VALUES))
            if self.chance(0.4):
                pool.append("PAC := " + self.pick(PAC_VALUES))
            if not pin_branch and self.chance(0.35):
                pool.append("TBS := " + self.pick(TBS_VALUES))
        if self.chance(0.3):
            pool.append(self.pick(["ENABLE_MTSR", "DISABLE_MTSR"]))
        if not any(p.startswith("TBS") for p in pool) and self.chance(0.25):
            pool.append(self.pick(["NEG_TDL", "NEG_MRL"]))
        if self.chance(0.3):
            pool.append(self.flag_op())
        if pool:
            parts.extend(self.channel(pool))
        return Statement(parts)

    def format4(self, prev, labels):
        """AU with immediate data and match control."""
        parts = []
        text, dest, _ = self.au(immediate=True, shift_ok=True)
        parts.append(text)
        pool = []
        if self.chance(0.5):
            pool.append(self.pick(["MATCH_EQUAL", "MATCH_GTE"]))
        if self.chance(0.2):
            pool.append("NEG_LSL")
        if self.chance(0.25):
            pool.append("CIR")
        if self.chance(0.3):
            pool.append(self.flag_op())
        if pool:
            parts.extend(self.channel(pool))
        end = False
        if self.chance(0.15) and dest not in CHAN_DESTS:
            parts.append(self.pick(SEQS))
            end = parts[-1] == "END"
        return Statement(parts, dest_chan=dest in CHAN_DESTS, end=end)

    def format5(self, prev, labels, flow=None):
        """Unconditional flow change with RAM."""
        flow = flow or self.pick(["GOTO", "GOTO", "CALL", "CALL", "RETURN"])
        if flow == "RETURN":
            parts = ["RETURN" + self.flushing()]
        else:
            parts = ["%s %s%s" % (flow, self.branch_target(labels), self.flushing())]
        if self.chance(0.4):
            parts.append(self.ram())
        pool = []
        if self.chance(0.2):
            pool.append("NEG_LSL")
        if self.chance(0.3):
            pool.append(self.flag_op())
        if pool:
            parts.extend(self.channel(pool))
        end = False
        if self.chance(0.1):
            parts.append(self.pick(SEQS))
            end = parts[-1] == "END"
        return Statement(parts, end=end)

    def macro_statement(self, prev):
        choices = [m for m in CODE_MACROS
                   if not (m[2].get("wm") and prev.dest_chan)]
        name, _, props = self.pick(choices)
        extra = []
        if name in ("STEP_A", "LOAD_PERIOD") and self.chance(0.4):
            extra = ["@FINISH"]
            props = dict(props, end=True)
        return Statement(["@" + name] + extra, write_mer=props.get("wm", False),
                         end=props.get("end", False))

    def statement(self, prev, labels):
        for _ in range(100):
            roll = self.r.random()
            if roll < 0.06:
                s = self.macro_statement(prev)
            elif roll < 0.08:
                # NOP suppresses the format: NOP; END gives FFFFFFFE.
                s = Statement([self.pick(["NOP", "NOP; END"])])
            elif roll < 0.34:
                s = self.format1(prev, labels)
            elif roll < 0.56:
                s = self.format2(prev, labels)
            elif roll < 0.70:
                s = self.format3(prev, labels)
            elif roll < 0.84:
                s = self.format4(prev, labels)
            else:
                s = self.format5(prev, labels)
            if self.allowed(prev, s):
                return s
        raise RuntimeError("no statement fits")

    @staticmethod
    def allowed(prev, s):
        # WRITE_MER right after a CHAN_REG/CHAN_DEC destination, and READ_MER
        # right after a WRITE_MER that no END cancelled, are errors.
        if s.write_mer and prev.dest_chan:
            return False
        if s.read_mer and prev.write_mer and not prev.end:
            return False
        return True

    def ending(self, prev, labels):
        """The last statement of a routine: END, RETURN or a jump."""
        for _ in range(100):
            kind = self.r.randint(0, 3)
            if kind == 0:
                s = self.format5(prev, labels, flow="RETURN")
            elif kind == 1:
                s = self.format5(prev, labels, flow="GOTO")
            else:
                s = self.pick([self.format1, self.format2])(prev, labels)
                if s.dest_chan:
                    continue
                s.parts = [p for p in s.parts if p not in SEQS] + ["END"]
                s.end = True
            if self.allowed(prev, s):
                return s
        raise RuntimeError("no ending fits")

    # --- layout ---------------------------------------------------------------

    def words_within(self, lo, hi, width):
        """Some words, cut at a word boundary to fit the width."""
        text = ""
        for w in self.words(lo, hi).split():
            if len(text) + len(w) + (1 if text else 0) > width:
                break
            text = (text + " " + w) if text else w
        return text or self.pick(WORDS)[:width]

    def statement_lines(self, text, label=None):
        """The lines of one statement, perhaps split, perhaps with a comment."""
        head = (label + ": ").ljust(8) if label else INDENT
        if label and len(label) + 2 > 8:
            head = label + ": "
        line = head + text
        if "; " in text and (len(line) > MAX_LINE - 4 or self.chance(0.1)):
            first, rest = text.split("; ", 1)
            return [head + first + ";", INDENT + "  " + rest]
        if self.chance(0.8):
            col = max(len(line) + 2, 52)
            room = MAX_LINE - col
            if room >= 12:
                line = line.ljust(col) + "(* %s *)" % self.words_within(1, 4, room - 6)
        return [line]


# --- the program ---------------------------------------------------------------


class Chunk:
    """Lines that stay together; padding may follow a chunk."""

    def __init__(self, lines, macros_ready=True):
        self.lines = lines
        self.macros_ready = macros_ready


def entry_conditions(g, k):
    """Condition lists that cover entry points of one function: k = 0..3
    together cover all 16.  Some are split in two directives."""
    if k == 0:
        if g.chance(0.4):
            return ["HSR1 = 0, HSR0 = 1, PIN = 0", "HSR1 = 0, HSR0 = 1, PIN = 1"]
        return ["HSR1 = 0, HSR0 = 1"]
    if k == 1:
        return [g.pick(["HSR1 = 1", "HSR1 = 1, HSR0 = X"])]
    if k == 2:
        if g.chance(0.4):
            return ["HSR1 = 0, HSR0 = 0, M/TSR = 1, LSR = 0",
                    "HSR1 = 0, HSR0 = 0, M/TSR = 1, LSR = 1"]
        return ["HSR1 = 0, HSR0 = 0, M/TSR = 1"]
    return [g.pick(["HSR1 = 0, HSR0 = 0, M/TSR = 0, LSR = 1",
                    "HSR1 = 0, HSR0 = 0, M/TSR = 0, LSR = 1, PIN = X"])]


def entry_directive(g, bank, function, cond, start, explicit_bank):
    options = ["START_ADDRESS " + start, "FUNCTION = %d" % function]
    if explicit_bank:
        options.append("BANK = %d" % bank)
    options.append("COND " + cond)
    if g.chance(0.4):
        options.append("RAM %s <- PRM%d" % (g.pick(["P", "DIOB"]), g.r.randint(0, 7)))
    if g.chance(0.6):
        options.append(g.pick(["ENABLE_MATCH", "DISABLE_MATCH"]))
    if g.chance(0.5):
        options.append("NAME = F%d_%s" % (function, g.pick(WORDS).upper()))
    # Two lines when the options do not fit on one.
    lines, line = [], "%ENTRY "
    for i, opt in enumerate(options):
        piece = opt + (";" if i + 1 < len(options) else ".")
        if len(line) + len(piece) + 1 > MAX_LINE and line.strip() != "%ENTRY":
            lines.append(line.rstrip())
            line = INDENT
        line += piece + " "
    lines.append(line.rstrip())
    return lines


def routine_lengths(g):
    """64 routine lengths of 3..9 statements adding up to 384."""
    lengths = [6] * ROUTINES
    for _ in range(400):
        i, j = g.r.randrange(ROUTINES), g.r.randrange(ROUTINES)
        if i != j and lengths[i] < 9 and lengths[j] > 3:
            lengths[i] += 1
            lengths[j] -= 1
    assert sum(lengths) == CODE_WORDS
    return lengths


def bank_file(g, bank):
    """The chunks of one bank's include file: 384 statements and the entry
    directives of its 16 functions."""
    lengths = routine_lengths(g)
    routine_labels = ["B%d_R%02d" % (bank, r) for r in range(ROUTINES)]
    # Interior labels: branch targets inside some routines.
    interior = {}
    for r in range(ROUTINES):
        if lengths[r] >= 5 and g.chance(0.25):
            interior[r] = (g.r.randint(2, lengths[r] - 1), "B%d_R%02d_L" % (bank, r))
    labels = routine_labels + [v[1] for v in interior.values()]

    chunks = []
    chunks.append(Chunk([
        "(* " + ("BANK%d.INC" % bank).ljust(70) + " *)",
        "(* Bank %d of the benchmark program: 64 routines, 384 statements," % bank,
        "   and the entry directives of all 16 functions of this bank. *)",
    ]))
    chunks.append(Chunk(["%%ORG B%d_TOP := *.        (* remember the bank start *)" % bank]))
    deferred = []  # entry directives written after the code
    prev = Statement([])
    count = 0
    for r in range(ROUTINES):
        function, k = divmod(r, 4)
        conds = entry_conditions(g, k)
        before = g.chance(0.5)
        if g.chance(0.6):
            chunks.append(Chunk(["", "(* --- %s: %s %s" % (
                routine_labels[r], g.words(2, 6), "-" * 8) + " *)"]))
        for cond in conds:
            explicit = g.chance(0.15)
            if before:
                start = "*" if g.chance(0.6) else routine_labels[r]
                chunks.append(Chunk(entry_directive(g, bank, function, cond, start,
                                                    explicit)))
            else:
                deferred.append(entry_directive(g, bank, function, cond,
                                                routine_labels[r], explicit))
        label_alone = g.chance(0.5)
        if label_alone:
            chunks.append(Chunk([routine_labels[r] + ":"]))
        i = 0
        while i < lengths[r]:
            last = i == lengths[r] - 1
            label = None
            if i == 0 and not label_alone:
                label = routine_labels[r]
            if r in interior and interior[r][0] == i:
                label = interior[r][1]
            s = g.ending(prev, labels) if last else g.statement(prev, labels)
            # Now and then two statements on one line.
            if not last and i + 2 < lengths[r] and label is None and g.chance(0.05):
                s2 = g.statement(s, labels)
                line = INDENT + s.text() + " " + s2.text()
                if len(line) <= MAX_LINE and not (r in interior and interior[r][0] == i + 1):
                    chunks.append(Chunk([line]))
                    prev = s2
                    i += 2
                    count += 2
                    continue
            chunks.append(Chunk(g.statement_lines(s.text(), label)))
            prev = s
            i += 1
            count += 1
        if g.chance(0.1):
            chunks.append(Chunk([INDENT + "(* the routine ends here; the next one",
                                 INDENT + "   starts on a new entry point *)"]))
    if deferred:
        chunks.append(Chunk(["", "(* Entry points of the routines above whose "
                                 "directives were not placed with them. *)"]))
        for d in deferred:
            chunks.append(Chunk(d))
    assert count == CODE_WORDS, count
    return chunks


def macro_file(g):
    chunks = [Chunk([
        "(* MACROS.INC - the macros of the benchmark program.",
        "   Each definition stands on one line; a body holds at most 72 characters. *)",
    ], macros_ready=False)]
    for name, body in NOTE_MACROS:
        chunks.append(Chunk(["%%MACRO %s '%s'." % (name, body)], macros_ready=False))
    for name, body, _ in CODE_MACROS:
        line = "%%MACRO %s '%s'." % (name, body)
        chunks.append(Chunk([line]))
    return chunks


def main_file(g):
    chunks = [Chunk([
        "(* BENCH.ASC - the benchmark program of ZELKOR.",
        "",
        "   It fills a ROM of four banks of 512 words.  Words 0..383 of every",
        "   bank hold code, words 384..511 the entry table, complete for all",
        "   16 functions with their 16 entry points in every bank.",
        "",
        "   The code lives in four include files, one per bank; the macros in",
        "   a fifth.  Generated by bench/generate.py; do not edit. *)",
        "",
        "%TYPE XRQ2, 2048; %ORG 0.      (* two directives in one group *)",
        "%INCLUDE 'MACROS.INC'.",
    ], macros_ready=False)]
    orgs = ["%ORG 0.", "%ORG 1, 0.", "%ORG 2, *.", "%ORG 1536."]
    for b in range(BANKS):
        options = {0: "", 1: "; BANK = 1", 2: "; FUNCTION = 0; BANK = 2",
                   3: "; BANK = 3"}[b]
        chunks.append(Chunk([
            "",
            "(* ==== bank %d " % b + "=" * 54 + " *)",
            "%PAGE.",
            orgs[b] + "        (* start of bank %d *)" % b,
            "%%INCLUDE '%s'%s." % (BANK_FILES[b], options),
        ]))
    chunks.append(Chunk(["", "(* end of the benchmark program *)"]))
    return chunks


# --- padding for the larger sources ---------------------------------------------


def padding_line(g, macros_ready):
    roll = g.r.random()
    if roll < 0.02:
        return "%PAGE."
    if roll < 0.22:
        return ""
    if roll < 0.50 and macros_ready:
        calls = " ".join("@" + g.pick(NOTE_MACROS)[0] for _ in range(g.r.randint(1, 3)))
        return INDENT + calls
    text = g.words(4, 11)
    return ("(* " + text)[: MAX_LINE - 3] + " *)"


def render(chunks, scale, seed, name):
    """The file's text with (scale - 1) x its lines of padding spread evenly
    over the gaps after its chunks."""
    base_lines = sum(len(c.lines) for c in chunks)
    extra = (scale - 1) * base_lines
    g = Gen("%s/%s/%d" % (seed, name, scale))
    out = []
    gaps = len(chunks)
    for i, c in enumerate(chunks):
        out.extend(c.lines)
        n = extra * (i + 1) // gaps - extra * i // gaps
        for _ in range(n):
            out.append(padding_line(g, c.macros_ready))
    return "\n".join(out) + "\n"


def program(seed):
    g = Gen(seed)
    files = {MAIN: main_file(g), MACRO_FILE: macro_file(g)}
    for b in range(BANKS):
        files[BANK_FILES[b]] = bank_file(g, b)
    return files


def write_case(directory, files, scale, seed):
    os.makedirs(directory, exist_ok=True)
    total_lines = total_bytes = 0
    for name, chunks in files.items():
        text = render(chunks, scale, seed, name)
        for line in text.split("\n"):
            assert len(line) <= 100, (name, line)
        with open(os.path.join(directory, name), "w", newline="\n") as f:
            f.write(text)
        total_lines += text.count("\n")
        total_bytes += len(text.encode())
    return total_lines, total_bytes


def write_startup(directory):
    os.makedirs(directory, exist_ok=True)
    text = "%TYPE XRQ2, 2048.\n"
    with open(os.path.join(directory, MAIN), "w", newline="\n") as f:
        f.write(text)
    return 1, len(text)


def write_gas(directory, seed, statements=2048, target_bytes=150 * 1024):
    """2,048 .long statements with a comment each, a label on every eighth
    line, every line of the same length so that the file has the target size."""
    os.makedirs(directory, exist_ok=True)
    g = Gen("%s/gas" % seed)
    width = target_bytes // statements - 1  # without the line end
    lines = []
    for i in range(statements):
        head = ("L%04d:" % i if i % 8 == 0 else "").ljust(8)
        line = "%s.long 0x%08X  # word %03X: " % (head, g.r.getrandbits(32), i)
        line += g.words_within(12, 16, width - len(line))
        lines.append(line.ljust(width))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(directory, "bench.s"), "w", newline="\n") as f:
        f.write(text)
    return statements, len(text)


def check(zelkor, directory):
    """Assemble a scratch copy; exit code 0 and every output file required."""
    with tempfile.TemporaryDirectory(prefix="zelkor-check-") as tmp:
        for name in os.listdir(directory):
            shutil.copy(os.path.join(directory, name), tmp)
        env = dict(os.environ, SOURCE_DATE_EPOCH="0")
        proc = subprocess.run([zelkor, "BENCH"], cwd=tmp, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        missing = [o for o in OUTPUTS if not os.path.exists(os.path.join(tmp, o))]
        out = proc.stdout.decode("latin-1")
        if proc.returncode != 0 or missing:
            sys.stderr.write(out[-4000:])
            raise SystemExit("%s: exit code %d, missing %s" % (directory, proc.returncode,
                                                             missing or "nothing"))
        warnings = sum(1 for line in out.splitlines() if "WARNING" in line.upper())
        with open(os.path.join(tmp, "BENCH.S19"), "rb") as f:
            return warnings, f.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--scales", default="1,4,16,64")
    ap.add_argument("--seed", default="20240601")
    ap.add_argument("--check", metavar="ZELKOR", help="assemble every case with this binary")
    args = ap.parse_args()

    files = program(args.seed)
    cases = []
    for scale in [int(s) for s in args.scales.split(",")]:
        d = os.path.join(args.outdir, "x%d" % scale)
        lines, size = write_case(d, files, scale, args.seed)
        cases.append(("x%d" % scale, d, lines, size))
    d = os.path.join(args.outdir, "startup")
    cases.append(("startup", d) + write_startup(d))
    gas_dir = os.path.join(args.outdir, "gas")
    gas_lines, gas_bytes = write_gas(gas_dir, args.seed)

    words = None
    for name, d, lines, size in cases:
        note = ""
        if args.check:
            warnings, s19 = check(args.check, d)
            note = "  assembled, exit 0, %d warning line(s)" % warnings
            # Padding produces no word: every scale gives the object file of x1.
            if name.startswith("x"):
                if words is None:
                    words = s19
                elif s19 != words:
                    raise SystemExit("%s: object file differs from the base program's" % d)
        print("%-8s %8d lines %10d bytes%s" % (name, lines, size, note))
    print("%-8s %8d lines %10d bytes" % ("gas", gas_lines, gas_bytes))


if __name__ == "__main__":
    main()
