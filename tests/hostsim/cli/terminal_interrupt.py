#!/usr/bin/env python3
"""Ctrl-C at a terminal: runs a long timing run of timepiece-host on a
pseudo-terminal of its own (natively, or through cmake/wine-run under Wine),
waits until it is in its frames and shows its progress there, types Ctrl-C,
and fails unless the run ends within 20 s with status 130, the line that says
so on a line of its own, the progress line cleared before it and nothing
drawn after it, and nothing left in its folder: no output, no temporary file.

    terminal_interrupt.py WORKDIR COMMAND [ARG...]
"""
import fcntl
import os
import pty
import struct
import termios
import re
import select
import shutil
import sys
import time

LIMIT = 20.0
# Wine's console draws on a terminal with escape sequences between the
# letters, and moves the cursor on (ESC [ N C) for spaces.
FORWARD = re.compile(rb"\x1b\[([0-9]*)C")
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


CONTROL = re.compile(rb"\x1b\[([0-9;?]*)([A-Za-z])|\x1b\][^\x07]*\x07|[\r\n]|[^\x1b\r\n]")


def screen(shown):
    """The lines a terminal shows after `shown`: carriage returns, line feeds,
    erasing to the line's end (ESC [ K) and moving on (ESC [ N C) as a
    terminal does them; other escapes change nothing that is read here."""
    lines, row, column = [[]], 0, 0
    for found in CONTROL.finditer(shown):
        text = found.group(0)
        line = lines[row]
        if text == b"\r":
            column = 0
        elif text == b"\n":
            row, column = row + 1, 0
            if row == len(lines):
                lines.append([])
        elif found.group(2) == b"K":
            del line[column:]
        elif found.group(2) == b"C":
            column += int(found.group(1) or b"1")
        elif not text.startswith(b"\x1b"):
            line.extend(b" " * (column + 1 - len(line)))
            line[column] = text[0]
            column += 1
    return [bytes(line).decode(errors="replace").rstrip() for line in lines]


def plain(shown):
    spaced = FORWARD.sub(lambda found: b" " * int(found.group(1) or b"1"), shown)
    return ESCAPES.sub(b"", spaced).replace(b"\r\n", b"\n")


def read_until(fd, wanted, seconds):
    """What the terminal shows until `wanted` is in it, or `seconds` pass."""
    shown = b""
    ends = time.monotonic() + seconds
    while wanted not in plain(shown) and time.monotonic() < ends:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    return shown


def end_all(pid):
    """Ends the run and all of its terminal's processes (a session of its
    own, led by `pid`): under Wine the program outlives a killed wine-run."""
    try:
        os.killpg(pid, 9)
    except OSError:
        pass


def main():
    workdir, command = sys.argv[1], sys.argv[2:]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    run = command + ["--frames", "100000000", "--width", "16", "--height", "8",
                     "--effect", "none", "--quiet", "--csv", "out.csv"]
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execvp(run[0], run)
    # Wide enough that no line of the run wraps.
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
    # Progress shows on a terminal once the run has taken more than a moment.
    shown = read_until(terminal, b" of 100000000 (", 120.0)
    if b" of 100000000 (" not in plain(shown):
        end_all(pid)
        print("no progress line on the terminal:", plain(shown).decode(errors="replace")[-1000:])
        return 1
    os.write(terminal, b"\x03")
    began = time.monotonic()
    shown += read_until(terminal, b"no output is written", LIMIT)
    shown += read_until(terminal, b"\0", 0.5)
    status = None
    while time.monotonic() - began < LIMIT:
        ended, code = os.waitpid(pid, os.WNOHANG)
        if ended == pid:
            # Ended by the signal itself: what a shell shows as 128 + N.
            status = os.waitstatus_to_exitcode(code)
            status = 128 - status if status < 0 else status
            break
        shown += read_until(terminal, b"\0", 0.2)
    if status is None:
        end_all(pid)
        os.waitpid(pid, 0)
        print("Ctrl-C did not end the run within", LIMIT, "s")
        return 1
    left = os.listdir(workdir)
    print("Ctrl-C: exit status", status, "after", round(time.monotonic() - began, 1), "s; left:",
          left)
    # The line on a line of its own, the progress line cleared before it (the
    # line holds nothing else, not even the ^C the terminal echoed), and
    # nothing drawn after it.
    shown_lines = [line for line in screen(shown) if line]
    said = "timepiece-host: interrupted by SIGINT; no output is written"
    if status != 130 or not shown_lines or shown_lines[-1] != said:
        print("expected status 130 and, last on the terminal, the line alone:", said)
        print("the terminal shows, at its end:\n" + "\n".join(shown_lines[-5:]))
        print("as it came:", repr(shown[-600:]))
        return 1
    if left:
        print("files left behind:", left)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
