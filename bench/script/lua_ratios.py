#!/usr/bin/env python3
"""Runs script_bench in several rounds (the script and Lua repetitions randomly
interleaved within each round) and prints, per program, the median time of each
engine over the rounds and the script/Lua ratio: median and worst round.

usage: bench/script/lua_ratios.py build/release/bench/script/script_bench [rounds] [filter]
"""
import json
import statistics
import subprocess
import sys


def run_round(binary, program_filter):
    out = subprocess.run(
        [binary, f"--benchmark_filter=^(Script|Lua)/({program_filter})/",
         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            engine, program = b["run_name"].split("/")[:2]
            medians[(engine, program)] = b["real_time"]
    return medians


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    program_filter = sys.argv[3] if len(sys.argv) > 3 else ".*"
    results = [run_round(binary, program_filter) for _ in range(rounds)]
    programs = sorted({p for r in results for (_, p) in r}, key=lambda p: list(results[0]).index(("Script", p)))
    print(f"{'program':20} {'script ms':>10} {'lua ms':>10} {'ratio':>7} {'worst':>7}   ({rounds} rounds)")
    for p in programs:
        script = [r[("Script", p)] for r in results]
        lua = [r[("Lua", p)] for r in results]
        ratios = [s / l for s, l in zip(script, lua)]
        print(f"{p:20} {statistics.median(script):10.2f} {statistics.median(lua):10.2f}"
              f" {statistics.median(ratios):7.2f} {max(ratios):7.2f}")


if __name__ == "__main__":
    main()
