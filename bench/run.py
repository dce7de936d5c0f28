#!/usr/bin/env python3
"""Quillon's benchmark: generated sites of 10,000 and 100,000 pages and
chains of 1,000,000 pages; for each, Quillon's wall time and CPU seconds
(user + sys; medians of 7 runs with a warm page cache), pages and MB per
second, peak RSS, and two floors measured in the same rounds: a small reader
that opens every page, reads it whole and scans it for "<a " with memchr,
once on one thread and once on os.cpu_count() threads (at least 2) that
take pages from one shared list.

  python3 bench/run.py [--dir DIR] [--build DIR] [--runs 7]
                       [--only 10k,100k,100k-check,chain,chain-heavy,...]
                       [--quillon BIN] [--baseline BIN] [--gensite PATH]

Rows:
  10k, 100k    pages of about 10 KB and 20 anchors each (bench/make_site.py)
  100k-check   the 100k site with --check --report /dev/null
  chain        1,000,000 tiny pages, each linking only to the next
  chain-heavy  gensite.py --chain --pages 1000000 --page-size 200 --seed 7:
               a chain of 1,000,000 pages of about 200 bytes; its figure of
               merit is peak RSS. Not run unless named in --only, since
               generating it takes several minutes.
  chain-heavy-check  the same with --check --report /dev/null
  refs         gensite.py --pages 100000 --links 20 --page-size 10000
               --images 2 --page-fragment 0.2 --seed 7: pages that load
               images and link to fragments of other pages (not run unless
               named in --only: generating it takes minutes)
  refs-check   the refs site with --check --report /dev/null: what checking
               fragments and resources costs, as a ratio to the refs row

Sites are generated once into DIR (default /tmp/quillon-bench) and reused;
a site counts as generated once its ".complete" marker exists. Quillon
(Release) and the floor reader are built into --build (default DIR/build);
--quillon BIN benches that binary instead of building one. --baseline BIN
adds a second set of Quillon columns for BIN, run in the same rounds, so a
before/after comparison is one command.

Each round runs the one-thread floor, the many-thread floor and Quillon, in
that order (with --baseline, Quillon and the baseline swap places every
other round), so that all of them see the machine's load of the moment.
CPU seconds, unlike wall time, are not inflated by other processes waiting
for the same cores, so a busy machine cannot hide a regression there.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The generator kept beside the repository, in the shared folder.
DEFAULT_GENSITE = os.path.join(os.path.dirname(ROOT), "shared", "bench", "gensite.py")
DEFAULT_ONLY = "10k,100k,100k-check,chain"


def make_site(*args):
    return lambda out, gensite: [sys.executable, os.path.join(HERE, "make_site.py"), out,
                                 *args]


def gensite_site(*args):
    return lambda out, gensite: [sys.executable, gensite, "--out", out, *args]


# Site name -> command that writes it into a folder that does not exist yet.
SITES = {
    "10k": make_site("--pages", "10000"),
    "100k": make_site("--pages", "100000"),
    "chain": make_site("--chain", "1000000"),
    "chain-heavy": gensite_site("--chain", "--pages", "1000000", "--page-size", "200",
                                "--seed", "7", "--quiet"),
    "refs": gensite_site("--pages", "100000", "--links", "20", "--page-size", "10000",
                         "--images", "2", "--page-fragment", "0.2", "--seed", "7",
                         "--quiet"),
}
# Rows that run on a site above with more options: name -> (site, options).
VARIANTS = {
    "100k-check": ("100k", ["--check", "--report", "/dev/null"]),
    "refs-check": ("refs", ["--check", "--report", "/dev/null"]),
    "chain-heavy-check": ("chain-heavy", ["--check", "--report", "/dev/null"]),
}


def run(cmd, cwd=None):
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def timed(cmd):
    """Wall seconds, CPU seconds (user + sys) and peak RSS (MiB) of one run
    of cmd; exit code 3 (broken links found by --check) counts as a run that
    worked."""
    # stderr goes to a file, not a pipe: a pipe that fills while nobody
    # reads it would stall the run being timed.
    with tempfile.TemporaryFile() as err_file:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err_file)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")[-4000:]  # the end says why
    if proc.returncode not in (0, 3):
        raise SystemExit("%s failed (exit %d): %s" % (" ".join(cmd), proc.returncode, err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def site_bytes(path):
    total = pages = 0
    for d, _, files in os.walk(path):
        for f in files:
            if f.endswith((".htm", ".html", ".php")):
                pages += 1
                total += os.path.getsize(os.path.join(d, f))
    return pages, total


def warm(path):
    for d, _, files in os.walk(path):
        for f in files:
            with open(os.path.join(d, f), "rb") as fh:
                while fh.read(1 << 20):
                    pass


def ensure_site(a, site_name):
    site = os.path.join(a.dir, "site-" + site_name)
    if not os.path.exists(os.path.join(site, ".complete")):
        shutil.rmtree(site, ignore_errors=True)
        print("generating %s ..." % site, file=sys.stderr)
        run(SITES[site_name](site, a.gensite))
        open(os.path.join(site, ".complete"), "w").close()
    return site


def executable(path, option):
    path = os.path.abspath(path)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise SystemExit("%s: %s is not an executable file" % (option, path))
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", default="/tmp/quillon-bench",
                   help="where the sites are generated and kept")
    p.add_argument("--build", help="build folder for Quillon and the floor (default DIR/build)")
    p.add_argument("--runs", type=int, default=7, help="timed rounds per row (default 7)")
    p.add_argument("--only", default=DEFAULT_ONLY,
                   help="rows, comma-separated (default %s; also chain-heavy)" % DEFAULT_ONLY)
    p.add_argument("--quillon", help="bench this Quillon binary instead of building one")
    p.add_argument("--baseline", help="also bench this Quillon binary, in the same rounds")
    p.add_argument("--gensite", default=DEFAULT_GENSITE,
                   help="gensite.py, which writes the chain-heavy site (default %s)"
                   % DEFAULT_GENSITE)
    a = p.parse_args()
    if a.runs < 1:
        p.error("--runs must be at least 1")
    names = [n for n in a.only.split(",") if n]
    unknown = [n for n in names if n not in SITES and n not in VARIANTS]
    if unknown or not names:
        p.error("--only: unknown row %s (rows: %s)"
                % (",".join(unknown) or "(none)", ",".join(list(SITES) + list(VARIANTS))))
    for site_name in ("chain-heavy", "refs"):
        wanted = any(VARIANTS.get(n, (n, []))[0] == site_name for n in names)
        if wanted and not os.path.isfile(a.gensite) and not os.path.exists(
                os.path.join(a.dir, "site-" + site_name, ".complete")):
            p.error("--gensite: %s not found (needed to generate %s)" % (a.gensite, site_name))
    baseline = executable(a.baseline, "--baseline") if a.baseline else None

    os.makedirs(a.dir, exist_ok=True)
    build = os.path.abspath(a.build or os.path.join(a.dir, "build"))
    os.makedirs(build, exist_ok=True)
    if a.quillon:
        quillon = executable(a.quillon, "--quillon")
    else:
        run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
             "-DQUILLON_TESTS=OFF"])
        run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)])
        quillon = os.path.join(build, "quillon")
    floor = os.path.join(build, "floor_scan")
    run(["c++", "-O2", "-std=c++20", "-pthread", "-o", floor,
         os.path.join(HERE, "floor_scan.cc")])
    threads = max(2, os.cpu_count() or 2)

    rows = []
    for name in names:
        site_name, options = VARIANTS.get(name, (name, []))
        site = ensure_site(a, site_name)
        pages, total = site_bytes(site)
        print("running %s ..." % name, file=sys.stderr)
        warm(site)
        cmds = {
            "floor1": [floor, site],
            "floor2": [floor, "--threads", str(threads), site],
            "quillon": [quillon, site] + options,
        }
        if baseline:
            cmds["baseline"] = [baseline, site] + options
        # One untimed run of each first (the first run after a build, or
        # on a site without outputs yet, is not typical); then they take
        # turns, so that all see the same load.
        for cmd in cmds.values():
            timed(cmd)
        results = {k: [] for k in cmds}
        for i in range(a.runs):
            order = ["floor1", "floor2", "quillon"]
            if baseline:
                order += ["baseline"]
                if i % 2:
                    order[2:] = ["baseline", "quillon"]
            for k in order:
                results[k].append(timed(cmds[k]))
        med = {k: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v),
                   max(r[2] for r in v)) for k, v in results.items()}
        rows.append((name, pages, total, med))

    head = ["site", "pages", "MB", "quillon s", "quillon CPU s", "pages/s", "MB/s",
            "peak RSS MiB", "floor1 s", "floor1 CPU s", "floor%d s" % threads,
            "floor%d CPU s" % threads, "quillon/floor%d" % threads, "quillon/floor1",
            "quillon CPU/floor1 CPU"]
    if baseline:
        head += ["baseline s", "baseline CPU s", "baseline RSS MiB", "quillon/baseline",
                 "quillon CPU/baseline CPU"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, pages, total, med in rows:
        q, f1, f2 = med["quillon"], med["floor1"], med["floor2"]
        cells = [name, "%d" % pages, "%.0f" % (total / 1e6), "%.3f" % q[0], "%.3f" % q[1],
                 "%.0f" % (pages / q[0]), "%.0f" % (total / 1e6 / q[0]), "%.1f" % q[2],
                 "%.3f" % f1[0], "%.3f" % f1[1], "%.3f" % f2[0], "%.3f" % f2[1],
                 "%.2f" % (q[0] / f2[0]), "%.2f" % (q[0] / f1[0]), "%.2f" % (q[1] / f1[1])]
        if baseline:
            b = med["baseline"]
            cells += ["%.3f" % b[0], "%.3f" % b[1], "%.1f" % b[2], "%.2f" % (q[0] / b[0]),
                      "%.2f" % (q[1] / b[1])]
        print("| " + " | ".join(cells) + " |")
    print("\n%d timed rounds per row; medians; floor%d: %d threads; peak RSS: largest of "
          "the runs." % (a.runs, threads, threads))
    by_name = {r[0]: r[3] for r in rows}
    if "10k" in by_name and "100k" in by_name:
        small, large = by_name["10k"]["quillon"], by_name["100k"]["quillon"]
        print("10k -> 100k: time x%.1f, CPU x%.1f" % (large[0] / small[0], large[1] / small[1]))
    for plain, checked in (("100k", "100k-check"), ("refs", "refs-check"),
                           ("chain-heavy", "chain-heavy-check")):
        if plain in by_name and checked in by_name:
            p_, c_ = by_name[plain]["quillon"], by_name[checked]["quillon"]
            print("%s / %s: time x%.2f, CPU x%.2f, peak RSS %.1f / %.1f MiB"
                  % (checked, plain, c_[0] / p_[0], c_[1] / p_[1], c_[2], p_[2]))


if __name__ == "__main__":
    main()
