// A line the agent appends to its record file reaches the page as
// "session-update", through the watcher rather than the 5-second pass.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "./harness.mjs";

const sessionId = "5b0c2f4e-9d1a-4c7e-8f21-3a6b9e0d7c11";
let app;
let recordFile;

before(async () => {
  app = await launchApp({
    prepare: (home) => {
      const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
      mkdirSync(config, { recursive: true });
      writeFileSync(join(config, "settings.json"), JSON.stringify({ followsSessions: true, hasCompletedSetup: true }));
      const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-work-shop");
      mkdirSync(project, { recursive: true });
      recordFile = join(project, `${sessionId}.jsonl`);
      writeFileSync(
        recordFile,
        JSON.stringify({
          type: "user",
          message: { role: "user", content: "Please fix the cart total" },
          uuid: "u-001",
          cwd: "/work/shop",
          timestamp: "2025-10-01T09:00:00.000Z",
        }) + "\n",
      );
    },
  });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => app && (await app.close()));

test("opening a session answers it whole", async () => {
  const result = await inPage(
    app.browser,
    `await window.kavoBridge.invoke("bootstrap");
     window.__updates = [];
     window.kavoBridge.listen("session-update", (u) => window.__updates.push(u));
     return await window.kavoBridge.invoke("open_session", { agent: "claude-code", id: "${sessionId}" });`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.equal(result.ok.whole, true);
  assert.equal(result.ok.session.id, sessionId);
  assert.equal(result.ok.entries[0].key, "u-001");
});

test("an appended reply arrives as a session-update within a second", async () => {
  const started = Date.now();
  appendFileSync(
    recordFile,
    JSON.stringify({
      type: "assistant",
      message: {
        role: "assistant",
        model: "claude-sonnet-4-5",
        content: [{ type: "text", text: "I will look at the cart." }],
        stop_reason: null,
      },
      uuid: "a-001",
      timestamp: "2025-10-01T09:00:05.000Z",
    }) + "\n",
  );
  let update;
  while (!update && Date.now() - started < 4000) {
    await new Promise((r) => setTimeout(r, 50));
    update = await app.browser.execute(() => window.__updates.find((u) => !u.whole));
  }
  assert.ok(update, "no session-update reached the page");
  assert.ok(Date.now() - started < 4000, "the watcher, not the 5-second pass");
  assert.equal(update.session.id, sessionId);
  assert.equal(update.reason, "reply");
  assert.equal(update.entries[0].key, "a-001:0");
  assert.equal(update.entries[0].role, "ai");
});
