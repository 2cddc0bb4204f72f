// The memory of the app with its WebKit processes, summed from
// /proc/<pid>/smaps_rollup (PSS, so shared pages count once).
import { readFileSync, readdirSync } from "node:fs";

export function pss(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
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
