// The agent's records folder made after the app started (Kavo installed
// before the agent's first run): its records are followed live from when the
// folder appears, each reply reaching the page well within the 5-second pass,
// and the log says the folder did not exist yet. For reference, the same
// from a folder there from the start (Codex's), in the same run.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, withSettings } from "./harness.mjs";

const APP_ID = "app.kavo.desktop";
const sessionId = "7d1e3f5a-2b4c-4d6e-8f10-1a2b3c4d5e6f";
let app;

before(async () => {
  app = await launchApp({
    prepare: (home) => {
      withSettings({ followsSessions: true, hasCompletedSetup: true })(home);
      mkdirSync(join(home.env.CODEX_HOME, "sessions"), { recursive: true });
    },
  });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => app && (await app.close()));

// The log is written a moment after the line is logged.
async function logged(pattern) {
  const deadline = Date.now() + 5000;
  while (!pattern.test(logText()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.match(logText(), pattern);
}

function logText() {
  const file = join(app.home.env.XDG_STATE_HOME, APP_ID, "logs", "kavo.log");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
}

const line = (record) => JSON.stringify(record) + "\n";
const prompt = (uuid, text) =>
  line({ type: "user", message: { role: "user", content: text }, uuid, cwd: "/work/shop", timestamp: "2025-10-01T09:00:00.000Z" });
const reply = (uuid, text) =>
  line({
    type: "assistant",
    message: { role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text }], stop_reason: null },
    uuid,
    timestamp: "2025-10-01T09:00:05.000Z",
  });

// Waits for the first update that `pick` accepts; answers it with the time
// from `since` to its arrival in the page.
async function nextUpdate(pick, since, ms = 8000) {
  while (Date.now() - since < ms) {
    const found = await app.browser.execute(new Function("pick", `return window.__updates.find(${pick})`), null);
    if (found) return { update: found, ms: found.at - since };
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`no update within ${ms} ms for ${pick}`);
}

test("a records folder made after start is followed live from when it appears", async () => {
  const projects = join(app.home.env.CLAUDE_CONFIG_DIR, "projects");
  assert.equal(existsSync(projects), false);
  const listed = await inPage(
    app.browser,
    `await window.kavoBridge.invoke("bootstrap");
     window.__updates = [];
     window.kavoBridge.listen("session-update", (u) => window.__updates.push({ ...u, at: Date.now() }));
     return await window.kavoBridge.invoke("list_sessions", { agent: "claude-code" });`,
  );
  assert.ok(listed.ok, JSON.stringify(listed));
  await logged(new RegExp(`${projects} does not exist yet`));
  assert.doesNotMatch(logText(), /the system will not report changes/);
  // The page's own look for a session at start is over, so the session made
  // below is found by the watcher, not by that look.
  await logged(/no session of a person among/);

  // The agent's first run makes the folder, then writes its session.
  const project = join(projects, "-work-shop");
  mkdirSync(project, { recursive: true });
  const file = join(project, `${sessionId}.jsonl`);
  const wrote = Date.now();
  appendFileSync(file, prompt("u-001", "Please fix the cart total"));
  const attached = await nextUpdate(`(u) => u.reason === "prompt"`, wrote);
  assert.equal(attached.update.session.id, sessionId);
  await logged(new RegExp(`${projects} has appeared`));

  const times = [attached.ms];
  for (const n of [1, 2, 3]) {
    const since = Date.now();
    appendFileSync(file, reply(`a-00${n}`, `Reply number ${n}`));
    const { update, ms } = await nextUpdate(`(u) => !u.whole && u.entries.some((e) => e.key === "a-00${n}:0")`, since);
    assert.equal(update.reason, "reply");
    times.push(ms);
  }
  console.log(`from the write to the page: ${times.join(", ")} ms`);
  for (const ms of times) assert.ok(ms < 1500, `an update took ${ms} ms: the 5-second pass, not the watcher`);
});

test("for reference: a records folder there from the start", async () => {
  const id = "0199d3e4-4444-7555-8666-977778888999";
  const day = join(app.home.env.CODEX_HOME, "sessions", "2026", "01", "02");
  mkdirSync(day, { recursive: true });
  const file = join(day, `rollout-2026-01-02T10-00-00-${id}.jsonl`);
  const at = new Date().toISOString();
  const wrote = Date.now();
  appendFileSync(
    file,
    line({ timestamp: at, type: "session_meta", payload: { id, timestamp: at, cwd: "/work/app", originator: "codex_cli_rs", source: "cli" } }) +
      line({ timestamp: at, type: "response_item", payload: { type: "message", role: "user", content: [{ type: "input_text", text: "Fix the build please" }] } }),
  );
  const attached = await nextUpdate(`(u) => u.reason === "prompt" && u.session.id === "${id}"`, wrote);
  const times = [attached.ms];
  for (const n of [1, 2, 3]) {
    const since = Date.now();
    appendFileSync(
      file,
      line({ timestamp: at, type: "response_item", payload: { type: "message", role: "assistant", content: [{ type: "output_text", text: `Reply number ${n}` }] } }),
    );
    const { ms } = await nextUpdate(
      `(u, i, all) => !u.whole && u.session.id === "${id}" && all.filter((x) => !x.whole && x.session.id === "${id}").indexOf(u) === ${n - 1}`,
      since,
    );
    times.push(ms);
  }
  console.log(`reference, the folder there from the start: ${times.join(", ")} ms`);
});
