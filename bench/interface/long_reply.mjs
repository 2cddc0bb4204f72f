// One long reply in the real app: a reply of 1 MB on one line, one of 10 MB
// on one line, then one of 10 MB of log lines, appended to the followed
// session. For each: the time from the append to the reply painted (folded),
// the page's longest pause meanwhile, the time "Show all" takes to draw its
// end, the longest frame while it unfolds, and the memory of the app with its
// WebKit processes (PSS) and the web process's peak (RSS).
//   node long_reply.mjs APP   (under a display and a session bus)
import { appendFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { appPid, processTree, pss } from "./processes.mjs";

const sessionId = "2b4d6f8a-0c1e-4a3b-9d5f-7e9a1b3c5d7f";

function line(i, text) {
  const common = { parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId, version: "2.0.14", entrypoint: "cli", uuid: `r-${i}`, timestamp: new Date().toISOString() };
  return JSON.stringify(
    i % 2 === 0
      ? { ...common, type: "user", message: { role: "user", content: text }, permissionMode: "default" }
      : { ...common, type: "assistant", message: { id: `m-${i}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text }], stop_reason: "end_turn", stop_sequence: null } },
  ) + "\n";
}

function peakRss(pid) {
  try {
    return Number(/^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

const cases = [
  ["1mb_line", "0123456789abcdef".repeat(65536)],
  ["10mb_line", "0123456789abcdef".repeat(655360)],
  ["10mb_log", Array.from({ length: 100_000 }, (_, n) => `${String(n).padStart(6, "0")} INFO worker: request served in 12 ms, nothing to report here`.padEnd(99, ".")).join("\n")],
];

const app = await launchApp({
  prepare: (home) => {
    // The user's language is the AI's: nothing goes to a translation service.
    writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "en", aiLanguage: "en" });
    const project = claudeProject(home);
    writeFileSync(join(project, `${sessionId}.jsonl`), line(0, "Show me the log.") + line(1, "Here it comes."));
  },
});
const file = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop", `${sessionId}.jsonl`);
try {
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 30000 });
  await browser.waitUntil(() => browser.execute(() => document.body.innerText.includes("Here it comes.")), { timeout: 30000 });
  const pids = processTree(appPid(process.argv[2]));
  const web = pids.find((pid) => readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess"));
  let i = 2;
  for (const [name, body] of cases) {
    const head = `Reply ${name} begins:`;
    // A beat every 10 ms: the longest silence is the page's longest pause.
    await browser.execute(() => {
      window.__pause = 0;
      let last = performance.now();
      clearInterval(window.__beat);
      window.__beat = setInterval(() => {
        const now = performance.now();
        window.__pause = Math.max(window.__pause, now - last);
        last = now;
      }, 10);
    });
    const started = Date.now();
    appendFileSync(file, line(i + 1, `${head}\n\n${body}`));
    i += 2;
    await browser.waitUntil(() => browser.execute((words) => document.querySelector("[data-conversation-list]")?.textContent.includes(words), head), { timeout: 300_000, interval: 20 });
    await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const painted = Date.now() - started;
    const pause = await browser.execute(() => window.__pause);
    // From the click until the reply's end is drawn and painted: the time,
    // and the longest gap between two frames.
    const whole = await inPage(
      browser,
      `const end = ${JSON.stringify(body.slice(-200))};
       const buttons = [...document.querySelectorAll("[data-conversation-list] button")].filter((b) => b.textContent === "Show all");
       let longest = 0;
       let last = performance.now();
       let running = true;
       const tick = (now) => {
         longest = Math.max(longest, now - last);
         last = now;
         if (running) requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);
       const started = performance.now();
       buttons[buttons.length - 1].click();
       const drawn = () => {
         const pieces = document.querySelectorAll("[data-conversation-list] [data-piece]");
         return pieces.length > 0 && pieces[pieces.length - 1].textContent.endsWith(end);
       };
       while (!drawn()) await new Promise((r) => requestAnimationFrame(r));
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       running = false;
       return [performance.now() - started, longest];`,
    );
    console.log(`interface.long_reply_${name}_to_paint: ${painted} ms`);
    console.log(`interface.long_reply_${name}_longest_pause: ${pause.toFixed(0)} ms`);
    console.log(`interface.long_reply_${name}_show_all: ${whole.ok[0].toFixed(0)} ms`);
    console.log(`interface.long_reply_${name}_show_all_longest_frame: ${whole.ok[1].toFixed(0)} ms`);
  }
  const kb = processTree(appPid(process.argv[2])).reduce((sum, pid) => sum + pss(pid), 0);
  console.log(`interface.long_reply_window_pss: ${(kb / 1024).toFixed(1)} MiB`);
  console.log(`interface.long_reply_web_process_peak_rss: ${(peakRss(web) / 1024).toFixed(1)} MiB`);
} finally {
  await app.close();
}
