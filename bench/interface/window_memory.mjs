// The app's memory as a user runs it (no driver), PSS summed over the app and
// its WebKit processes (and beside it USS and the anonymous memory, which
// move less or not at all with what else runs on the machine), with a tray
// host present:
// - started on a small session (six entries): the window open on it;
// - started on a 100 MB session (the start-up attach opens it): the window
//   open on it; then the user writes a prompt in the small session, so the
//   window moves there, against the fresh start on the small session above;
//   then the window closed, the app in the tray only;
// - started hidden, never opened: the tray only, as the reference for that.
//   node window_memory.mjs APP CLOSE_WINDOW   (under a display and a private session bus)
// With KAVO_BENCH_BREAKDOWN=1 it also prints where the memory goes at each
// point (memory_breakdown.mjs; run as root for the pages counted once).
import { execFileSync, spawn } from "node:child_process";
import { appendFileSync, readFileSync, utimesSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { startWatcher } from "../../tests/e2e/desktop_bus.mjs";
import { privateHome } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { writeLongSession } from "./long_session.mjs";
import { writeSmallSession } from "./small_session.mjs";
import { processTree, treeAnonymous, treePss, treeUss } from "./processes.mjs";
import { breakdown, printBreakdown } from "./memory_breakdown.mjs";

// The end-to-end tests' own copy of the D-Bus library.
const dbus = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("dbus-next");

const [binary, closer] = process.argv.slice(2);
const longId = "7e6f5a4b-3c2d-4e1f-8a9b-0c1d2e3f4a5b";
const smallId = "0a1b2c3d-4e5f-4a6b-8c7d-6e5f4a3b2c1d";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mib = (kb) => `${(kb / 1024).toFixed(1)} MiB`;
// PSS, then USS and the anonymous memory, which move less with the machine.
const both = (m) => `${mib(m.pss)} (USS ${mib(m.uss)}, anonymous ${mib(m.anon)})`;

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
// within 1% of each other, after at least `least` ms; answers PSS and USS.
async function settled(pid, least, most, what) {
  const start = Date.now();
  const readings = [];
  while (Date.now() - start < most) {
    readings.push(treeAnonymous(pid));
    const last = readings.slice(-6);
    if (Date.now() - start >= least && last.length === 6 && Math.max(...last) <= Math.min(...last) * 1.01) break;
    await sleep(500);
  }
  if (process.env.KAVO_BENCH_BREAKDOWN && what) printBreakdown(what, breakdown(pid, { libraries: true }));
  return { pss: treePss(pid), uss: treeUss(pid), anon: treeAnonymous(pid) };
}

// One app in a fresh home with the given sessions; `body` gets the child and
// the home's environment and answers the figures.
async function withApp(watcher, { sessions, args = [] }, body) {
  const home = privateHome();
  writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
  const project = claudeProject(home);
  sessions(project);
  const env = { ...process.env, ...home.env };
  const known = watcher.senders();
  const child = spawn(binary, args, { env, stdio: ["ignore", "ignore", "ignore"] });
  try {
    await watcher.nextItem(known, 60000);
    return await body(child, env, project);
  } finally {
    if (child.exitCode === null) {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    }
    home.remove();
  }
}

async function windowOpen(env) {
  for (let i = 0; i < 300 && kavoWindows(env).length === 0; i++) await sleep(100);
  const [window] = kavoWindows(env);
  if (!window) throw new Error("the window did not open");
  return window;
}

const bus = dbus.sessionBus();
try {
  const watcher = await startWatcher(bus);
  const small = (project) => writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
  const fresh = await withApp(watcher, { sessions: small }, async (child, env) => {
    await windowOpen(env);
    return settled(child.pid, 8000, 60000, "the window open on the small session");
  });

  const figures = await withApp(
    watcher,
    {
      sessions: (project) => {
        small(project);
        const hourAgo = new Date(Date.now() - 3600_000);
        utimesSync(join(project, `${smallId}.jsonl`), hourAgo, hourAgo);
        writeLongSession(join(project, `${longId}.jsonl`), longId, 100);
      },
    },
    async (child, env, project) => {
      const window = await windowOpen(env);
      const open = await settled(child.pid, 8000, 60000, "the window open on the 100 MB session");
      const openProcesses = processTree(child.pid).length;
      // The user writes to the agent in the small session: the window follows.
      appendFileSync(
        join(project, `${smallId}.jsonl`),
        JSON.stringify({
          parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId: smallId,
          version: "2.0.14", entrypoint: "cli", uuid: "s-prompt", timestamp: new Date().toISOString(), type: "user",
          message: { role: "user", content: "Thanks. Now the shipping costs, please." }, permissionMode: "default",
        }) + "\n",
      );
      // The follower has moved (the page applies that update as it comes).
      const log = join(env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log");
      const moved = () => {
        try {
          return readFileSync(log, "utf8").includes(`now following Claude Code session ${smallId.slice(0, 8)} (Prompt`);
        } catch {
          return false;
        }
      };
      for (let i = 0; i < 300 && !moved(); i++) await sleep(100);
      if (!moved()) throw new Error("the window did not move to the small session");
      const switched = await settled(child.pid, 8000, 60000, "moved to the small session");

      execFileSync(closer, [window], { env, timeout: 10000 });
      for (let i = 0; i < 100 && kavoWindows(env).length > 0; i++) await sleep(100);
      // The web engine's processes end with the window.
      for (let i = 0; i < 200 && processTree(child.pid).length > 1; i++) await sleep(100);
      // The tray gives the libraries' pages back a minute after the window closed.
      const closed = await settled(child.pid, 62000, 90000);
      const closedProcesses = processTree(child.pid).length;
      if (child.exitCode !== null) throw new Error(`the app ended with the window (${child.exitCode})`);
      return { open, openProcesses, switched, closed, closedProcesses };
    },
  );

  // The tray gives its memory back 10 s after a hidden start.
  const hidden = await withApp(watcher, { sessions: small, args: ["--hidden"] }, async (child) => settled(child.pid, 12000, 30000));

  console.log(`interface.window_pss_open_on_small_session: ${both(fresh)} (six entries, a fresh start)`);
  console.log(`interface.window_pss_open_on_100mb_session: ${both(figures.open)} (${figures.openProcesses} processes)`);
  console.log(
    `interface.window_pss_after_switch_to_small_session: ${both(figures.switched)} (from the 100 MB session; ` +
      `${(figures.switched.pss / fresh.pss).toFixed(2)}× the fresh start on it, anonymous ${(figures.switched.anon / fresh.anon).toFixed(2)}×)`,
  );
  console.log(`interface.tray_pss_after_100mb_session: ${both(figures.closed)} (${figures.closedProcesses} processes)`);
  console.log(`interface.tray_pss_started_hidden: ${both(hidden)} (never opened)`);
} finally {
  bus.disconnect();
}
