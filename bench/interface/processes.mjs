// The memory of the app with its WebKit processes, summed from
// /proc/<pid>/smaps_rollup: PSS (shared pages split among the processes that
// map them, so it moves with whatever else runs on the machine), USS (the
// pages no other process maps, which still counts library pages while no other
// process maps them) and the anonymous memory (the processes' own
// allocations, whatever else runs).
import { readFileSync, readdirSync } from "node:fs";

function rollup(pid, ...fields) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return fields.reduce((sum, field) => sum + Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0), 0);
  } catch {
    return 0;
  }
}

export function pss(pid) {
  return rollup(pid, "Pss");
}

export function uss(pid) {
  return rollup(pid, "Private_Clean", "Private_Dirty");
}

// The process's own allocations (heaps, stacks, the JavaScript heap), not
// its mapped files.
export function anonymous(pid) {
  return rollup(pid, "Anonymous");
}

// The app and every process below it (the WebKit web and network processes).
export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

export function treePss(root) {
  return processTree(root).reduce((sum, pid) => sum + pss(pid), 0);
}

export function treeUss(root) {
  return processTree(root).reduce((sum, pid) => sum + uss(pid), 0);
}

export function treeAnonymous(root) {
  return processTree(root).reduce((sum, pid) => sum + anonymous(pid), 0);
}

export function appPid(binary) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0] === binary) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the app's process was not found");
}
