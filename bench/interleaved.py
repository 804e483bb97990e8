#!/usr/bin/env python3
"""Whole runs of several commands, interleaved: one run of each in turn, so
that a machine whose speed drifts (a shared one) slows them all alike.

    bench/interleaved.py ROUNDS 'COMMAND A' 'COMMAND B' ...

Prints the median wall time of each command (with the 25th and 75th
percentiles) and its ratio to the first command's median. Standard output
and standard error of the commands go to /dev/null. A command may start
with NAME=VALUE words, which are set in its environment.
"""
import os
import shlex
import statistics
import sys
import time


def split(command):
    words = shlex.split(command)
    environment = dict(os.environ)
    while words and "=" in words[0] and not words[0].startswith("/"):
        name, value = words.pop(0).split("=", 1)
        environment[name] = value
    return words, environment


def run(words, environment, devnull):
    start = time.perf_counter()
    pid = os.posix_spawnp(words[0], words, environment,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.waitpid(pid, 0)
    return (time.perf_counter() - start) * 1000


def main():
    rounds = int(sys.argv[1])
    commands = sys.argv[2:]
    parsed = [split(c) for c in commands]
    devnull = os.open(os.devnull, os.O_WRONLY)
    for words, environment in parsed * 3:  # warm-up: the files into the page cache
        run(words, environment, devnull)
    times = [[] for _ in commands]
    for _ in range(rounds):
        for i, (words, environment) in enumerate(parsed):
            times[i].append(run(words, environment, devnull))
    first = statistics.median(times[0])
    for command, runs in zip(commands, times):
        runs.sort()
        median = statistics.median(runs)
        print("median %8.2f ms  (p25 %8.2f, p75 %8.2f)  %5.2f x  %s"
              % (median, runs[len(runs) // 4], runs[3 * len(runs) // 4], median / first, command))


if __name__ == "__main__":
    main()
