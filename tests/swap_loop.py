#!/usr/bin/env python3
"""Runs Quillon again and again while another process keeps swapping a page
(or a folder of pages) of the site for a symbolic link to a file (or folder)
outside it, and counts the runs whose outputs hold anything from outside.

    python3 tests/swap_loop.py QUILLON [--runs N] [--mode page|folder|both]

Every page outside the site links to a name holding "LEAKED"; a run leaks
when its sitemap.txt or sitemap.xml holds that word. A run may fail
("File not found") when it meets the swapped name: that is the expected
outcome, and is counted apart. Not a test: it takes a minute or two.
"""
import argparse
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_site(root, pages):
    site = os.path.join(root, "site")
    outside = os.path.join(root, "outside")
    # A chain of pages, read one after the other: the swapped page and the
    # page in the swapped folder are linked from its end, so they are read
    # long after the site folder and "sub" were listed (the index page links
    # to sub/b.htm, which lists "sub" at once).
    write(os.path.join(site, "index.htm"), '<a href="sub/b.htm"> <a href="p/0.htm">')
    for i in range(pages):
        last = '<a href="../victim.htm"> <a href="../sub/a.htm">' if i == pages - 1 else ""
        write(os.path.join(site, "p", "%d.htm" % i),
              '<a href="../index.htm"> <a href="%d.htm">' % (i + 1) + last + "x" * 2000)
    write(os.path.join(site, "victim.htm"), '<a href="inside.htm">')
    write(os.path.join(site, "sub", "a.htm"), '<a href="inside-a.htm">')
    write(os.path.join(site, "sub", "b.htm"), '<a href="inside-b.htm">')
    write(os.path.join(outside, "secret.htm"), '<a href="LEAKED-page.htm">')
    for name in ("a.htm", "b.htm"):
        write(os.path.join(outside, "dir", name), '<a href="LEAKED-folder.htm">')
    return site, outside


def swapper(site, outside, mode, stop):
    victim = os.path.join(site, "victim.htm")
    sub = os.path.join(site, "sub")
    swaps = []
    if mode in ("page", "both"):
        swaps.append((victim, os.path.join(outside, "secret.htm")))
    if mode in ("folder", "both"):
        swaps.append((sub, os.path.join(outside, "dir")))
    while not stop.is_set():
        for path, target in swaps:
            saved = path + ".saved"
            link = path + ".link"
            try:
                os.symlink(target, link)
                os.rename(path, saved)
                os.rename(link, path)  # now a link out of the site
                time.sleep(0.001)
                os.unlink(path)
                os.rename(saved, path)  # back again
                time.sleep(0.001)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quillon")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--pages", type=int, default=3000)
    parser.add_argument("--mode", default="both", choices=("page", "folder", "both"))
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="quillon-swap-")
    try:
        site, outside = make_site(root, args.pages)
        stop = multiprocessing.Event()
        proc = multiprocessing.Process(target=swapper, args=(site, outside, args.mode, stop))
        proc.start()
        leaks = completed = failed = other = 0
        for _ in range(args.runs):
            for name in ("sitemap.txt", "sitemap.xml"):
                try:
                    os.unlink(os.path.join(site, name))
                except FileNotFoundError:
                    pass
            r = subprocess.run([args.quillon, site], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=120)
            out = b""
            for name in ("sitemap.txt", "sitemap.xml"):
                try:
                    with open(os.path.join(site, name), "rb") as f:
                        out += f.read()
                except FileNotFoundError:
                    pass
            if b"leaked" in out.lower():
                leaks += 1
            if r.returncode == 0:
                completed += 1
            elif r.returncode == 1:
                failed += 1
            else:
                other += 1
        stop.set()
        proc.join()
        print("swap loop (%s): %d runs, %d leaked, %d completed, %d failed cleanly, %d other"
              % (args.mode, args.runs, leaks, completed, failed, other))
        return 1 if leaks or other else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
