// CPU of the app and its WebKit processes while the window is open on a
// session and nothing changes, as a user runs it (no driver): with the
// window focused (the message box has the focus, its caret blinks), and
// with another window focused (the user works in the agent's terminal).
// Beside them, in the same run, WebKit's own MiniBrowser on a plain page and
// on a focused text box: what the engine costs at rest by itself.
//   node idle_cpu.mjs APP   (under a display and a private session bus)
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { privateHome } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { conversationSession } from "./conversation_session.mjs";
import { processTree } from "./processes.mjs";

const [binary] = process.argv.slice(2);
const sessionId = "4d3c2b1a-0f9e-4d8c-b7a6-958473625140";
// A whole period of the web process's own memory check (it reads its smaps
// every 30 s, 20-25 ms each time, the first 30 s after it starts) and six of
// the page's session refreshes: each stretch holds the same periodic work,
// where a shorter one held the check or not by where it began.
const QUIET_MS = Number(process.env.KAVO_BENCH_QUIET_MS || 30000);
const SETTLE_MS = Number(process.env.KAVO_BENCH_SETTLE_MS || 15000);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const TICKS = 100; // clock ticks per second (USER_HZ)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU ticks used by every thread of the processes, by process and thread name.
function ticksOf(pids) {
  const out = new Map();
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue; // gone
    }
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        out.set(`${pid}/${tid}`, Number(fields[11]) + Number(fields[12]));
      } catch {
        // gone meanwhile
      }
    }
  }
  return out;
}

// The process's own name (the kernel's, 15 characters at most).
function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "gone";
  }
}

// The share of one core the process tree under `root` takes over a quiet
// stretch: in all, and by process (the app, its web process, its network
// process), so that a figure says where the time went.
async function quietShare(root) {
  const pids = processTree(root);
  const kind = (pid) => {
    if (pid === root) return "app";
    const name = nameOf(pid);
    if (name.startsWith("WebKitWebProc")) return "web";
    if (name.startsWith("WebKitNetwork")) return "network";
    return name;
  };
  const names = new Map(pids.map((pid) => [String(pid), kind(pid)]));
  const before = ticksOf(pids);
  const start = performance.now();
  await sleep(QUIET_MS);
  const seconds = (performance.now() - start) / 1000;
  const share = (ticks) => (100 * ticks) / TICKS / seconds;
  let used = 0;
  const byProcess = new Map();
  for (const [key, ticks] of ticksOf(pids)) {
    const spent = ticks - (before.get(key) ?? 0);
    used += spent;
    const name = names.get(key.split("/")[0]) ?? "other";
    byProcess.set(name, (byProcess.get(name) ?? 0) + spent);
  }
  const parts = [...byProcess]
    .map(([name, ticks]) => `${name} ${share(ticks).toFixed(2)}`)
    .join(", ");
  return { total: share(used), parts };
}

function windows(env, ...query) {
  try {
    return execFileSync("xdotool", ["search", ...query], { env, encoding: "utf8", timeout: 10000 }).split("\n").filter(Boolean);
  } catch {
    return []; // nothing matched
  }
}

async function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await new Promise((r) => child.once("exit", r));
}

// MiniBrowser on a page, its window focused as it opens.
async function minibrowser(page) {
  const child = spawn(MINIBROWSER, [page], { stdio: "ignore" });
  try {
    await sleep(SETTLE_MS);
    return (await quietShare(child.pid)).total;
  } finally {
    await ended(child);
  }
}

const home = privateHome();
const env = { ...process.env, ...home.env };
let child;
let other;
try {
  writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
  const project = claudeProject(home);
  writeFileSync(join(project, `${sessionId}.jsonl`), conversationSession(sessionId, 400));
  child = spawn(binary, [], { env, stdio: ["ignore", "ignore", "ignore"] });
  for (let i = 0; i < 300 && windows(env, "--onlyvisible", "--name", "^Kavo$").length === 0; i++) await sleep(100);
  // Start-up, the attach and the first drawing are over by then.
  await sleep(SETTLE_MS);
  const focused = await quietShare(child.pid);
  // Another window takes the focus, as the agent's terminal would.
  other = spawn("xmessage", ["the agent's terminal"], { env, stdio: "ignore" });
  let terminal = [];
  for (let i = 0; i < 100 && terminal.length === 0; i++) {
    await sleep(100);
    terminal = windows(env, "--class", "xmessage");
  }
  if (terminal.length === 0) throw new Error("the other window did not open");
  execFileSync("xdotool", ["windowfocus", "--sync", terminal[0]], { env, timeout: 10000 });
  await sleep(2000);
  const unfocused = await quietShare(child.pid);
  if (child.exitCode !== null) throw new Error(`the app ended (${child.exitCode})`);

  console.log(`interface.idle_cpu_window_focused: ${focused.total.toFixed(2)} % of a core (app and its WebKit processes, the message box focused; ${focused.parts})`);
  console.log(`interface.idle_cpu_window_not_focused: ${unfocused.total.toFixed(2)} % of a core (another window focused; ${unfocused.parts})`);
  if (existsSync(MINIBROWSER)) {
    await ended(other);
    const plain = await minibrowser("data:text/html,<p>Nothing changes here.</p>");
    const box = await minibrowser("data:text/html,<textarea autofocus></textarea>");
    console.log(`interface.idle_cpu_minibrowser: ${plain.toFixed(2)} % of a core on a plain page, ${box.toFixed(2)} % on a focused text box (WebKit's MiniBrowser)`);
  }
} finally {
  if (other) await ended(other);
  if (child) await ended(child);
  home.remove();
}
