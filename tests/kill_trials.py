#!/usr/bin/env python3
"""Kills Quillon with SIGKILL at random moments while it writes its outputs,
runs it again normally each time, and counts what the killed runs left.

    python3 tests/kill_trials.py QUILLON [--trials N] [--pages N]

The site is large enough (more than 50,000 pages) for numbered sitemap
files and an index, so that a run writes several files. Each trial starts
the program, waits until its first temporary file appears in the site
folder, kills it after a random further delay, then checks every output
file is whole (byte for byte that of a complete run, or that of the run
before), runs the program again to its end, and checks that the outputs
are those of a complete run and that no temporary file is left. Not a
test: it takes a few minutes.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEMPORARY = re.compile(r"^\.(.+)\.(quillon-tmp-[A-Za-z0-9]{6}|[A-Za-z0-9]{6})$")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_site(site, pages, stamp):
    # Pages in sub-folders, so that the site folder lists quickly.
    write(os.path.join(site, "index.htm"),
          "".join('<a href="d%d/">' % d for d in range(pages // 1000 + 1)))
    for d in range(pages // 1000 + 1):
        first, last = d * 1000, min(pages, d * 1000 + 1000)
        write(os.path.join(site, "d%d" % d, "index.htm"),
              "".join('<a href="%d.htm"> <a href="m%d.htm">' % (i, i)
                      for i in range(first, last)))
        for i in range(first, last):
            write(os.path.join(site, "d%d" % d, "%d.htm" % i), stamp)
    for root, dirs, files in os.walk(site):
        for name in dirs + files:
            os.utime(os.path.join(root, name), (1714554425, 1714554425))


def outputs(site):
    found = {}
    for name in os.listdir(site):
        if name.startswith("sitemap"):
            with open(os.path.join(site, name), "rb") as f:
                found[name] = f.read()
    return found


def temporaries(site):
    return [n for n in os.listdir(site) if TEMPORARY.match(n)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quillon")
    parser.add_argument("--trials", type=int, default=100,
                        help="runs killed while writing to count")
    parser.add_argument("--pages", type=int, default=60000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    random.seed(args.seed)
    root = tempfile.mkdtemp(prefix="quillon-kill-")
    site = os.path.join(root, "site")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The outputs of a complete run, and of an earlier, different run.
        make_site(site, args.pages + 50000, "old")
        subprocess.run([args.quillon, site], check=True, **quiet)
        earlier = outputs(site)
        shutil.rmtree(site)
        make_site(site, args.pages, "new")
        subprocess.run([args.quillon, site], check=True, **quiet)
        complete = outputs(site)
        # How long a run spends writing (from its first temporary file to its
        # end), to spread the kills over that time.
        writing = []
        for _ in range(3):
            proc = subprocess.Popen([args.quillon, site], **quiet)
            while proc.poll() is None and not temporaries(site):
                pass
            start = time.monotonic()
            proc.wait()
            writing.append(time.monotonic() - start)
        write_time = min(writing)

        killed_writing = left_after_kill = left_after_next = broken = wrong = 0
        trials = 0
        while killed_writing < args.trials and trials < 3 * args.trials:
            trials += 1
            for name in set(outputs(site)) - set(earlier):
                os.unlink(os.path.join(site, name))
            for name, data in earlier.items():
                with open(os.path.join(site, name), "wb") as f:
                    f.write(data)
            proc = subprocess.Popen([args.quillon, site], **quiet)
            # Wait for the first temporary file, then kill a little later.
            while proc.poll() is None and not temporaries(site):
                pass
            time.sleep(random.uniform(0, 0.8 * write_time))
            proc.send_signal(signal.SIGKILL)
            code = proc.wait()
            if code == -signal.SIGKILL:
                killed_writing += 1
            if temporaries(site):
                left_after_kill += 1
            for name, data in outputs(site).items():
                if data != earlier.get(name) and data != complete.get(name):
                    broken += 1
            subprocess.run([args.quillon, site], check=True, **quiet)
            if temporaries(site):
                left_after_next += 1
            if outputs(site) != complete:
                wrong += 1
        print("kill trials: %d trials, %d killed while writing, %d left temporary files "
              "at the kill, %d left any after the next run, %d outputs not whole, "
              "%d next runs not complete" % (trials, killed_writing, left_after_kill,
                                            left_after_next, broken, wrong))
        return 1 if left_after_next or broken or wrong else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
