#!/usr/bin/env python3
# Compares what a window of the program lists (a probe dump) with the
# archive tool's own listing of the same file.
#   check_listing.py DUMP TITLE KIND ARCHIVE
# KIND: zip (unzip -Z -l -T), 7z (7z l -slt), tarxz (tar -tvJf; of a damaged
# one, what tar reads before it stops), plain (stat), empty (no rows). Exits 1
# with the differences.
import os
import re
import subprocess
import sys
import time


def windows(dump):
    found, current = [], None
    for line in open(dump, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if parts[0] == "window":
            current = {"title": parts[1], "frame": parts[2], "rows": [], "shown": []}
            found.append(current)
        elif parts[0] == "row" and current is not None:
            current["rows"].append(parts[1:])
        elif parts[0] == "shown" and current is not None:
            current["shown"].append(parts[1:])
    return found


def run(*args, check=True):
    return subprocess.run(args, capture_output=True, text=True, check=check).stdout


def local(seconds):
    return time.strftime("%Y/%m/%d %H:%M:%S", time.localtime(seconds))


def expected_zip(path):
    rows = []
    for line in run("unzip", "-Z", "-l", "-T", path).splitlines():
        # -rw-r--r--  3.0 unx  6 tx  6 stor 20261223.224200 name
        m = re.match(r"^[-dlrwxs]{10}\s+\S+\s+\S+\s+(\d+)\s+\S+\s+(\d+|-)\s+(\S+)\s+(\d{8}\.\d{6})\s(.*)$", line)
        if m:
            size, packed, method, stamp, name = m.groups()
            d = f"{stamp[0:4]}/{stamp[4:6]}/{stamp[6:8]} {stamp[9:11]}:{stamp[11:13]}:{stamp[13:15]}"
            method = {"stor": "store"}.get(method, "deflate" if method.startswith("def") else method)
            rows.append({"path": name, "size": size, "packed": packed, "time": d, "method": method})
    return rows


def expected_7z(path):
    rows, cur = [], {}
    listing = run("7z", "l", "-slt", path).split("----------\n", 1)[1]
    for line in listing.splitlines() + [""]:
        if not line.strip():
            if "Path" in cur:
                d = cur.get("Modified", "")[:19].replace("-", "/")
                # Packed sizes belong to solid blocks, not entries, and the
                # reader names the format rather than the block's coder.
                rows.append({"path": cur["Path"] + ("/" if "D" in cur.get("Attributes", "") else ""),
                             "size": cur.get("Size", ""), "time": d})
            cur = {}
            continue
        k, _, v = line.partition(" = ")
        cur[k] = v
    return rows


def expected_tar(path):
    rows = []
    for line in run("tar", "--full-time", "-tvJf", path, check=False).splitlines():
        # drwxr-xr-x root/root 0 2026-12-23 22:42:00 name
        m = re.match(r"^\S+\s+\S+\s+(\d+)\s+(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d)\s(.*)$", line)
        if m:
            size, day, clock, name = m.groups()
            rows.append({"path": name, "size": size, "time": day.replace("-", "/") + " " + clock})
    return rows


def main():
    dump, title, kind, archive = sys.argv[1:5]
    matching = [w for w in windows(dump) if w["title"] == title]
    if len(matching) != 1:
        print(f"{len(matching)} windows titled {title!r}; titles:",
              [w["title"] for w in windows(dump)])
        return 1
    rows = matching[0]["rows"]
    errors = []
    if kind == "empty":
        if rows:
            errors.append(f"{len(rows)} rows in an empty list")
    elif kind == "plain":
        st = os.stat(archive)
        want = [os.path.basename(archive), str(st.st_size), "???", "???", "", local(st.st_mtime)]
        if len(rows) != 1 or rows[0][:6] != want:
            errors.append(f"rows {rows} instead of one {want}")
    else:
        want = {"zip": expected_zip, "7z": expected_7z, "tarxz": expected_tar}[kind](archive)
        if len(want) != len(rows):
            errors.append(f"{len(rows)} rows, the tool lists {len(want)}")
        for i, (w, got) in enumerate(zip(want, rows)):
            name, size, packed, ratio, kindtext, when, method, folder = (got + [""] * 8)[:8]
            path = w["path"]
            base = path.rstrip("/").rsplit("/", 1)[-1]
            if path.endswith("/"):
                # A folder row names the folder in its path column.
                shown_path = folder + name
                if shown_path.rstrip("/") != path.rstrip("/") and folder.rstrip("/") != path.rstrip("/"):
                    errors.append(f"row {i}: folder {path!r} shown as {name!r} in {folder!r}")
            elif name != base or folder + name != path:
                errors.append(f"row {i}: {path!r} shown as {name!r} in {folder!r}")
            if not path.endswith("/") and size != w["size"]:
                errors.append(f"row {i} {path}: size {size}, tool {w['size']}")
            if "packed" in w and not path.endswith("/") and w["packed"] not in ("", "-") and packed != w["packed"]:
                errors.append(f"row {i} {path}: packed {packed}, tool {w['packed']}")
            if when != w["time"]:
                errors.append(f"row {i} {path}: time {when}, tool {w['time']}")
            if "method" in w and w["method"] and not path.endswith("/") and \
                    w["method"].split(":")[0].lower() not in method.lower():
                errors.append(f"row {i} {path}: method {method!r}, tool {w['method']!r}")
    for e in errors:
        print(e)
    return 1 if errors else 0


sys.exit(main())
