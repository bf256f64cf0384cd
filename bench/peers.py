#!/usr/bin/env python3
"""Recovers the PDFs of every scenario image with quenrift and with the peer
carvers, scores what each brought back against the ground truth and prints a
Markdown report.

    python3 bench/peers.py BIN-FOLDER WORK [--only NAME,...] [--results FILE]

A recovered file is byte-identical when its SHA-256 is one of the scenario's
PDFs (each PDF is counted once), valid when `qpdf --check` passes it without
error or warning, and invalid otherwise. Wall and CPU time and peak memory
come from /usr/bin/time -v (best of three runs on the 2 GiB image); every
image is read once before the tools run, so all of them see it in the page
cache.
"""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

from sample_files import sha256
from scenarios import SCENARIOS

NUMBER = r"(\d+\.\d+(?:\.\d+)?)"
PHOTOREC_PDF_ONLY = "partition_none,options,paranoid,fileopt,everything,disable,pdf,enable"


class Tool:
    """How one tool is run: its command, and where its recovered files land. A tool
    that only differs when a scenario has quenrift options is skipped where it has none."""

    def __init__(self, name, command, outputs, only_with_options=False):
        self.name, self.command, self.outputs = name, command, outputs
        self.only_with_options = only_with_options


def quenrift_tools(cli):
    usage = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    variants = [("quenrift --no-rebuild", ["--no-rebuild"]), ("quenrift", [])] if "--no-rebuild" in usage \
        else [("quenrift", [])]

    def command(extra, with_options):
        return lambda image, out, scenario: [
            cli, "rescue", image, "--out", out, "--quiet", "--report", f"{out}/report.json", *extra,
            *(scenario["quenriftArguments"] if with_options else [])]

    tools = [Tool(name, command(extra, True), "TEST_*.PDF") for name, extra in variants]
    # What a user who gives no options gets where the scenario calls for some.
    tools.append(Tool("quenrift, no options", command([], False), "TEST_*.PDF", only_with_options=True))
    return tools


def peer_tools(scalpel_config):
    return [
        Tool("photorec", lambda image, out, scenario:
             ["photorec", "/log", "/d", f"{out}/recup", "/cmd", image, PHOTOREC_PDF_ONLY + ",search"], "recup*/*.pdf"),
        Tool("photorec freespace", lambda image, out, scenario:
             ["photorec", "/log", "/d", f"{out}/recup", "/cmd", image, PHOTOREC_PDF_ONLY + ",freespace,search"],
             "recup*/*.pdf"),
        # The file system's deleted entries, read back by their first cluster and size.
        Tool("tsk_recover", lambda image, out, scenario: ["tsk_recover", image, f"{out}/recovered"],
             "recovered/**/*.[pP][dD][fF]"),
        Tool("foremost", lambda image, out, scenario: ["foremost", "-t", "pdf", "-i", image, "-o", f"{out}/found"],
             "found/pdf/*.pdf"),
        Tool("scalpel", lambda image, out, scenario: ["scalpel", "-c", scalpel_config, "-o", f"{out}/found", image],
             "found/pdf-*/*.pdf"),
    ]


def write_scalpel_config(path):
    """Scalpel's own PDF rules from its shipped configuration, and nothing else enabled."""
    rules = [re.sub(r"^\s*#", "", line) for line in Path("/etc/scalpel/scalpel.conf").read_text().splitlines()
             if re.match(r"^\s*#?\s*pdf\s", line)]
    if not rules:
        sys.exit("scalpel's configuration has no PDF rule")
    path.write_text("\n".join(rules) + "\n")


def measured(command, cwd):
    """Runs a command under /usr/bin/time -v: (exit status, wall seconds, CPU seconds, peak KiB)."""
    timing = cwd / "time.txt"
    result = subprocess.run(["/usr/bin/time", "-v", "-o", str(timing), *map(str, command)], cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report = timing.read_text()
    clock = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", report)
    wall = int(clock.group(1) or 0) * 3600 + int(clock.group(2)) * 60 + float(clock.group(3))
    cpu = sum(float(re.search(rf"{kind} time \(seconds\): ([\d.]+)", report).group(1)) for kind in ("User", "System"))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    return result.returncode, wall, cpu, peak


def qpdf_accepts(path):
    try:
        return subprocess.run(["qpdf", "--check", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def score(files, truth):
    wanted = {pdf["sha256"]: pdf["name"] for pdf in truth["pdfs"]}
    identical, valid, invalid = set(), 0, 0
    for path in files:
        digest = sha256(path)
        if digest in wanted:
            identical.add(digest)
        elif qpdf_accepts(path):
            valid += 1
        else:
            invalid += 1
    missed = sorted(name for digest, name in wanted.items() if digest not in identical)
    return len(identical), valid, invalid, missed


def read_through(image):
    with open(image, "rb") as source:
        while source.read(1 << 24):
            pass


def run_scenario(truth, image, tools, runs, repeats):
    """Runs every tool `repeats` times, keeping the best times and scoring the last run's files."""
    rows = []
    read_through(image)
    for tool in tools:
        if tool.only_with_options and not truth["quenriftArguments"]:
            continue
        out = runs / truth["name"] / tool.name.replace(" ", "_")
        wall = cpu = float("inf")
        for _ in range(repeats):
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir(parents=True)
            status, took, used, peak = measured(tool.command(str(image), str(out), truth), out)
            wall, cpu = min(wall, took), min(cpu, used)
        files = sorted(path for path in out.glob(tool.outputs) if path.is_file())
        identical, valid, invalid, missed = score(files, truth)
        rows.append({"scenario": truth["name"], "tool": tool.name, "status": status, "identical": identical,
                     "total": len(truth["pdfs"]), "valid": valid, "invalid": invalid, "wall": wall,
                     "cpu": cpu, "peakKiB": peak, "missed": missed})
        print(f"  {tool.name}: {identical}/{len(truth['pdfs'])} identical, {valid} valid, {invalid} invalid, "
              f"{wall:.2f} s", file=sys.stderr, flush=True)
    return rows


def survey_against_cat(cli, image, arguments, runs):
    """Best of three: seconds for `cat` to read the image, and quenrift's survey seconds on it."""
    read_through(image)
    cat_best = survey_best = None
    out = runs / "survey"
    for _ in range(3):
        start = time.monotonic()
        subprocess.run(["cat", str(image)], stdout=subprocess.DEVNULL, check=True)
        took = time.monotonic() - start
        cat_best = took if cat_best is None else min(cat_best, took)
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        subprocess.run([cli, "rescue", str(image), "--out", str(out), "--quiet", "--report", str(out / "r.json"),
                        *arguments], stdout=subprocess.DEVNULL, check=True)
        took = json.loads((out / "r.json").read_text())["surveySeconds"]
        survey_best = took if survey_best is None else min(survey_best, took)
    return cat_best, survey_best


def version_of(command, pattern):
    result = subprocess.run(command, capture_output=True, text=True)
    found = re.search(pattern, result.stdout + result.stderr)
    return found.group(1) if found else "?"


def table(rows):
    lines = ["| scenario | tool | byte-identical | valid PDF, not identical | invalid | wall s | CPU s | peak MiB |",
             "|---|---|---|---|---|---|---|---|"]
    for row in rows:
        failed = f" (exit {row['status']})" if row["status"] else ""
        lines.append(f"| {row['scenario']} | {row['tool']}{failed} | {row['identical']}/{row['total']} "
                     f"({100 * row['identical'] / row['total']:.0f} %) | {row['valid']} | {row['invalid']} | "
                     f"{row['wall']:.2f} | {row['cpu']:.2f} | {row['peakKiB'] / 1024:.1f} |")
    return lines


def speed_lines(rows, speed):
    """Quenrift's time on the 2 GiB image against the fastest peer, and against the fastest
    peer that reads the whole image (PhotoRec's freespace mode reads only unallocated clusters,
    tsk_recover only the clusters of the deleted files the file system lists)."""
    lines = []
    large = [row for row in rows if row["scenario"] == "large-2g"]
    ours = [row for row in large if row["tool"] in ("quenrift", "quenrift --no-rebuild")]
    peers = [row for row in large if not row["tool"].startswith("quenrift")]
    whole = [row for row in peers if "freespace" not in row["tool"] and row["tool"] != "tsk_recover"]
    for label, group in (("fastest peer", peers), ("fastest peer reading the whole image", whole)):
        if not ours or not group:
            continue
        fastest = min(group, key=lambda row: row["wall"])
        for row in ours:
            lines.append(f"- 2 GiB image, {row['tool']} against the {label} ({fastest['tool']}): wall "
                         f"{row['wall']:.2f} s / {fastest['wall']:.2f} s = {row['wall'] / fastest['wall']:.2f}, "
                         f"CPU {row['cpu']:.2f} s / {fastest['cpu']:.2f} s = {row['cpu'] / fastest['cpu']:.2f}.")
    if speed:
        cat_seconds, survey_seconds = speed
        lines.append(f"- Survey of the cached 2 GiB image: {survey_seconds:.2f} s against `cat` {cat_seconds:.2f} s: "
                     f"{cat_seconds / survey_seconds:.2f} of `cat`'s throughput (best of three each).")
    return lines


def report(rows, speed, scenarios, cli):
    versions = ", ".join(f"{name} {version_of(command, pattern)}" for name, command, pattern in (
        ("quenrift-cli", [cli, "--version"], r"quenrift-cli (\S+)"),
        ("PhotoRec", ["photorec", "/version"], NUMBER),
        ("foremost", ["foremost", "-V"], NUMBER),
        ("scalpel", ["scalpel", "-V"], NUMBER),
        ("tsk_recover", ["tsk_recover", "-V"], NUMBER)))
    load = os.getloadavg()[0]
    lines = [f"Run on {datetime.date.today()} on {os.cpu_count()} cores, {platform.machine()} (load average "
             f"{load:.1f} at the end: other work on the machine lengthens wall times); {versions}.", ""]
    lines += table(rows) + [""] + speed_lines(rows, speed) + ["", "Scenarios:", ""]
    lines += [f"- {truth['name']}: {truth['description']}; {len(truth['pdfs'])} PDFs in "
              f"{sum(pdf['fragments'] for pdf in truth['pdfs'])} pieces; quenrift options: "
              f"`{' '.join(truth['quenriftArguments']) or '(none)'}`." for truth in scenarios]
    missed = [f"- {row['scenario']}, {row['tool']}: {', '.join(row['missed'])}"
              for row in rows if row["tool"].startswith("quenrift") and row["missed"]]
    if missed:
        lines += ["", "PDFs quenrift did not bring back byte-identical:", ""] + missed
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", type=Path)
    parser.add_argument("work", type=Path)
    parser.add_argument("--only", default="", help="comma-separated scenario names")
    parser.add_argument("--results", type=Path, help="also write the report to this file")
    options = parser.parse_args()
    cli = str((options.bin / "quenrift-cli").resolve())
    runs = (options.work / "runs").resolve()
    runs.mkdir(parents=True, exist_ok=True)
    scalpel_config = runs / "scalpel-pdf.conf"
    write_scalpel_config(scalpel_config)
    tools = quenrift_tools(cli) + peer_tools(str(scalpel_config))
    wanted = set(filter(None, options.only.split(",")))
    rows, scenarios, speed = [], [], None
    for name, *_ in SCENARIOS:
        if wanted and name not in wanted:
            continue
        truth = json.loads((options.work / "scenarios" / f"{name}.json").read_text())
        image = (options.work / "scenarios" / truth["image"]).resolve()
        print(f"{name}:", file=sys.stderr, flush=True)
        scenarios.append(truth)
        # The speed comparison is made on the large image: best of three there, one run elsewhere.
        rows += run_scenario(truth, image, tools, runs, 3 if name == "large-2g" else 1)
        if name == "large-2g":
            speed = survey_against_cat(cli, image, truth["quenriftArguments"], runs)
    text = report(rows, speed, scenarios, cli)
    print(text)
    if options.results:
        options.results.write_text("# Recovery against peer carvers\n\nMade by `make bench` "
                                   "(bench/peer_bench.sh); the images are built by bench/scenarios.py.\n\n" + text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
