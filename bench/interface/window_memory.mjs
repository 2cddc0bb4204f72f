// The app's memory as a user runs it (no driver): the window open on a 100 MB
// session, which the start-up attach opens, and then the window closed with a
// tray host present, so the app lives on in the tray. PSS summed over the app
// and its WebKit processes.
//   node window_memory.mjs APP CLOSE_WINDOW   (under a display and a private session bus)
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { startWatcher } from "../../tests/e2e/desktop_bus.mjs";
import { privateHome } from "../../tests/e2e/harness.mjs";
import { writeLongSession } from "./long_session.mjs";
import { processTree, treePss } from "./processes.mjs";

// The end-to-end tests' own copy of the D-Bus library.
const dbus = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("dbus-next");

const [binary, closer] = process.argv.slice(2);
const sessionId = "7e6f5a4b-3c2d-4e1f-8a9b-0c1d2e3f4a5b";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function kavoWindows(env) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { env, encoding: "utf8", timeout: 10000 })
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // nothing matched
  }
}

// Waits until the memory holds still: six readings half a second apart
// within 1% of each other, after at least `least` ms.
async function settled(pid, least, most) {
  const start = Date.now();
  const readings = [];
  while (Date.now() - start < most) {
    readings.push(treePss(pid));
    const last = readings.slice(-6);
    if (Date.now() - start >= least && last.length === 6 && Math.max(...last) <= Math.min(...last) * 1.01) break;
    await sleep(500);
  }
  return readings.at(-1);
}

const home = privateHome();
const bus = dbus.sessionBus();
let child;
try {
  const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "settings.json"), JSON.stringify({ hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" }));
  const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  mkdirSync(project, { recursive: true });
  writeLongSession(join(project, `${sessionId}.jsonl`), sessionId, 100);

  // A tray host, so that closing the window leaves the app in the tray.
  const watcher = await startWatcher(bus);
  const env = { ...process.env, ...home.env };
  child = spawn(binary, [], { env, stdio: ["ignore", "ignore", "ignore"] });
  await watcher.nextItem([], 30000);
  for (let i = 0; i < 300 && kavoWindows(env).length === 0; i++) await sleep(100);
  const [window] = kavoWindows(env);
  if (!window) throw new Error("the window did not open");
  const open = await settled(child.pid, 8000, 60000);
  const openProcesses = processTree(child.pid).length;

  execFileSync(closer, [window], { env, timeout: 10000 });
  for (let i = 0; i < 100 && kavoWindows(env).length > 0; i++) await sleep(100);
  // The web engine's processes end with the window.
  for (let i = 0; i < 200 && processTree(child.pid).length > 1; i++) await sleep(100);
  const closed = await settled(child.pid, 3000, 30000);
  const closedProcesses = processTree(child.pid).length;
  if (child.exitCode !== null) throw new Error(`the app ended with the window (${child.exitCode})`);

  console.log(`interface.window_pss_open_on_100mb_session: ${(open / 1024).toFixed(1)} MiB (${openProcesses} processes)`);
  console.log(`interface.window_pss_closed_after_that_session: ${(closed / 1024).toFixed(1)} MiB (${closedProcesses} processes)`);
} finally {
  if (child && child.exitCode === null) {
    child.kill("SIGTERM");
    await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
  }
  bus.disconnect();
  home.remove();
}
