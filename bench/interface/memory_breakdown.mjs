// Where the app's memory goes: per process and per kind of mapping (heap,
// anonymous maps, WebKit's and other libraries, fonts, shared memory), from
// /proc/PID/smaps of the app and the processes below it. Beside PSS (which
// shrinks while other programs map the same libraries) it counts the tree's
// own pages: each physical page the processes map counted once (from
// /proc/PID/pagemap, which gives the page numbers only to root), which moves
// with nothing else that runs.
//   node memory_breakdown.mjs PID [--libraries] [LEAST_KIB]
//   node memory_breakdown.mjs --files PID   (the files the tree maps, for private_libraries)
// --libraries names every library instead of grouping those not WebKit's;
// rows under LEAST_KIB (1024 unless given) are left out.
import { openSync, readSync, closeSync, readFileSync } from "node:fs";
import { processTree } from "./processes.mjs";

const PAGE = 4096;

// The kind of a mapping, by its name in smaps.
function kind(name, libraries) {
  if (name === "[heap]") return "heap (brk)";
  if (name === "[stack]" || name.startsWith("[stack")) return "stacks";
  if (name.startsWith("[anon:")) return `anon ${name}`;
  if (name === "") return "anonymous mmap";
  if (name.startsWith("/memfd:") || name.startsWith("/dev/shm") || name.includes("(deleted)")) return `shared memory ${name.replace(/\s*\(deleted\)/, "").replace(/[0-9a-f-]{8,}/g, "*")}`;
  if (/\/fonts\//.test(name) || /\.(ttf|otf|ttc|pcf)(\.gz)?$/.test(name)) return `font ${name.split("/").pop()}`;
  if (name.includes("fontconfig") && name.endsWith("cache-8")) return "fontconfig cache";
  if (/libwebkit2gtk|libjavascriptcoregtk|WebKit(Web|Network)Process/.test(name)) return `webkit ${name.split("/").pop()}`;
  if (/libicu/.test(name)) return `icu ${name.split("/").pop()}`;
  if (/\.so/.test(name)) return libraries ? `lib ${name.split("/").pop()}` : "other libraries";
  if (/\/kavo$/.test(name)) return "kavo binary";
  if (name.startsWith("[")) return name;
  return `file ${name}`;
}

function mappings(pid) {
  const text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  const out = [];
  let current = null;
  for (const line of text.split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      current = { start: parseInt(head[1], 16), end: parseInt(head[2], 16), name: head[3], fields: {} };
      out.push(current);
      continue;
    }
    const field = /^(\w+):\s+(\d+) kB/.exec(line);
    if (field && current) current.fields[field[1]] = Number(field[2]);
  }
  return out;
}

// The physical page numbers of a mapping's pages in memory.
function frames(fd, start, end) {
  const pages = (end - start) / PAGE;
  const buffer = Buffer.alloc(pages * 8);
  readSync(fd, buffer, 0, buffer.length, (start / PAGE) * 8);
  const out = [];
  for (let i = 0; i < pages; i++) {
    const entry = buffer.readBigUInt64LE(i * 8);
    if (entry >> 63n) out.push(entry & ((1n << 55n) - 1n));
  }
  return out;
}

export function breakdown(root, { libraries = false } = {}) {
  const seen = new Set();
  const rows = new Map(); // "process\tkind" -> { pss, rss, anon, own } in KiB
  const processes = [];
  for (const pid of processTree(root)) {
    let comm;
    try {
      comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    const fd = openSync(`/proc/${pid}/pagemap`, "r");
    const totals = { pss: 0, rss: 0, anon: 0, own: 0 };
    for (const m of mappings(pid)) {
      if (!m.fields.Rss) continue;
      const k = kind(m.name, libraries);
      let own = 0;
      for (const f of frames(fd, m.start, m.end)) {
        if (f === 0n || seen.has(f)) continue;
        seen.add(f);
        own += PAGE / 1024;
      }
      const key = `${comm}\t${k}`;
      const row = rows.get(key) ?? { pss: 0, rss: 0, anon: 0, own: 0 };
      for (const sum of [row, totals]) {
        sum.pss += m.fields.Pss ?? 0;
        sum.rss += m.fields.Rss ?? 0;
        sum.anon += m.fields.Anonymous ?? 0;
        sum.own += own;
      }
      rows.set(key, row);
    }
    closeSync(fd);
    processes.push({ pid, comm, ...totals });
  }
  return { processes, rows };
}

const mib = (kb) => (kb / 1024).toFixed(1).padStart(7);

export function printBreakdown(title, { processes, rows }, least = 1024) {
  console.log(`\n== ${title}`);
  console.log("process                    PSS     RSS    anon  own(once)");
  let sum = { pss: 0, rss: 0, anon: 0, own: 0 };
  for (const p of processes) {
    console.log(`${`${p.comm} ${p.pid}`.padEnd(22)} ${mib(p.pss)} ${mib(p.rss)} ${mib(p.anon)} ${mib(p.own)}`);
    for (const f of Object.keys(sum)) sum[f] += p[f];
  }
  console.log(`${"tree".padEnd(22)} ${mib(sum.pss)} ${mib(sum.rss)} ${mib(sum.anon)} ${mib(sum.own)}`);
  const sorted = [...rows.entries()].filter(([, r]) => r.own >= least || r.pss >= least).sort((a, b) => b[1].own - a[1].own);
  console.log("process\tkind                                         PSS     RSS    anon  own(once)");
  for (const [key, r] of sorted) {
    const [comm, k] = key.split("\t");
    console.log(`${comm.padEnd(16).slice(0, 16)} ${k.padEnd(44).slice(0, 44)} ${mib(r.pss)} ${mib(r.rss)} ${mib(r.anon)} ${mib(r.own)}`);
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  if (args[0] === "--files") {
    const files = new Set();
    for (const pid of processTree(Number(args[1])))
      for (const m of mappings(pid)) if (m.name.startsWith("/") && !/^\/(memfd:|dev\/|SYSV)/.test(m.name)) files.add(m.name);
    console.log([...files].join("\n"));
    process.exit(0);
  }
  const libraries = args.includes("--libraries");
  const [pid, least = "1024"] = args.filter((a) => a !== "--libraries");
  printBreakdown(`tree of ${pid}`, breakdown(Number(pid), { libraries }), Number(least));
}
