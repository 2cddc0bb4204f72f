// The conversation view in the real app: a session's passages, a Codex
// permission card, and earlier pages that keep the reading position. Each
// test leaves a screenshot in the build folder's "screenshots".
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { drawnWhole, frames, longSession, openSession, waitForText } from "./conversation_page.mjs";
import { launchApp, saveScreenshot } from "./harness.mjs";

const fixtures = new URL("../fixtures/", import.meta.url).pathname;
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });

const passagesId = "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f";
const longId = "6e2f1a3b-5c4d-4e8f-9a7b-1c2d3e4f5a6b";
const codexId = "0199b2c3-2222-7333-8444-955556666777";

function writeSettings(home, settings) {
  const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "settings.json"), JSON.stringify({ hasCompletedSetup: true, followsSessions: true, ...settings }));
}

function claudeProject(home) {
  const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  mkdirSync(project, { recursive: true });
  return project;
}

// A Codex session whose last shell command waits for approval.
function codexWaiting() {
  const at = (s) => new Date(Date.now() - 60_000 + s * 1000).toISOString();
  const lines = [
    { timestamp: at(0), type: "session_meta", payload: { id: codexId, timestamp: at(0), cwd: "/home/mina/work/shop", originator: "codex_cli_rs", cli_version: "0.40.0", instructions: null, source: "cli" } },
    { timestamp: at(1), type: "turn_context", payload: { cwd: "/home/mina/work/shop", approval_policy: "untrusted", sandbox_policy: { mode: "workspace-write" }, model: "gpt-5" } },
    { timestamp: at(2), type: "event_msg", payload: { type: "task_started", model_context_window: 272000 } },
    { timestamp: at(3), type: "response_item", payload: { type: "message", role: "user", content: [{ type: "input_text", text: "Run the cart tests and fix what fails." }] } },
    { timestamp: at(3), type: "event_msg", payload: { type: "user_message", message: "Run the cart tests and fix what fails.", images: [] } },
    { timestamp: at(4), type: "response_item", payload: { type: "function_call", name: "shell", arguments: JSON.stringify({ command: ["npm", "test", "--", "cart", "--coverage"], workdir: "/home/mina/work/shop" }), call_id: "call_1" } },
  ];
  return lines.map((l) => JSON.stringify(l)).join("\n") + "\n";
}

// A screenshot once the page has painted a few more frames, or after a few
// seconds on a machine too loaded to paint them sooner.
async function screenshot(browser, name) {
  await browser.executeAsync((done) => {
    let frames = 0;
    const next = () => (++frames < 10 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
    setTimeout(done, 5000);
  });
  await saveScreenshot(browser, join(screenshots, name));
}

describe("a session with every kind of passage", () => {
  let app;
  before(async () => {
    app = await launchApp({
      prepare: (home) => {
        // The user's language is the AI's: entries come untranslated, so the
        // page is drawn whole without a translation service.
        writeSettings(home, { nativeLanguage: "en", aiLanguage: "en", interfaceLanguage: "en" });
        copyFileSync(join(fixtures, "claude/passages.jsonl"), join(claudeProject(home), `${passagesId}.jsonl`));
      },
    });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
  });
  after(async () => app?.close());

  test("replies, a tool-step run, a task list, a question and a picture read as a conversation", async () => {
    const { browser } = app;
    await openSession(browser, "claude-code", passagesId);
    await waitForText(browser, "Please make the cart total include the sales tax.");
    await waitForText(browser, "Ran 2 commands, read a file");
    await waitForText(browser, "Tasks");
    await waitForText(browser, "Claude Code is asking");
    await waitForText(browser, "Waiting for your answer in Claude Code");
    assert.equal(await browser.$$('textarea[aria-label="Other"]').length, 1, "the own-words box of the awaited question");
    const thumb = await browser.$('button[aria-label="Show the picture larger"] img');
    await thumb.waitForExist({ timeout: 15000 });
    await browser.waitUntil(() => browser.execute((el) => el.complete && el.naturalWidth === 160, thumb));
    const table = await browser.execute(() => document.querySelectorAll("[data-conversation-list] table").length);
    assert.equal(table, 1, "the reply's table is drawn");
    const stuck = await browser.execute(() => {
      const list = document.querySelector("[data-conversation-list]");
      return list.scrollHeight - list.scrollTop - list.clientHeight;
    });
    assert.ok(stuck < 60, `the list follows its bottom (${stuck} px left)`);
    await screenshot(browser, "conversation-passages.png");

    // The step run opens to its steps.
    await (await browser.$("button*=Ran 2 commands")).click();
    await waitForText(browser, "git status --short");
    await browser.execute(() => (document.querySelector("[data-conversation-list]").scrollTop = 0));
    await screenshot(browser, "conversation-passages-top.png");
  });
});

describe("a Codex session waiting for approval", () => {
  let app;
  before(async () => {
    app = await launchApp({
      prepare: (home) => {
        writeSettings(home, { nativeLanguage: "ja", aiLanguage: "en", interfaceLanguage: "ja" });
        const folder = join(home.env.CODEX_HOME, "sessions", "2025", "10", "03");
        mkdirSync(folder, { recursive: true });
        writeFileSync(join(folder, `rollout-2025-10-03T09-00-00-${codexId}.jsonl`), codexWaiting());
      },
    });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
  });
  after(async () => app?.close());

  test("shows its permission card with the agent's own wording under each choice", async () => {
    const { browser } = app;
    await openSession(browser, "codex", codexId);
    const card = await browser.$('[role="alert"]');
    await card.waitForExist({ timeout: 15000 });
    const text = await card.getText();
    assert.match(text, /Codex/);
    assert.match(text, /npm test -- cart --coverage/);
    assert.match(text, /Yes, proceed/);
    assert.match(text, /commands that start with npm test/);
    await screenshot(browser, "conversation-permission-codex.png");
  });
});

describe("a conversation of 200 groups", () => {
  let app;
  before(async () => {
    app = await launchApp({
      prepare: (home) => {
        writeSettings(home, { nativeLanguage: "ko", aiLanguage: "en", interfaceLanguage: "en" });
        writeFileSync(join(claudeProject(home), `${longId}.jsonl`), longSession(longId, 200));
      },
    });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
  });
  after(async () => app?.close());

  test("Show earlier messages keeps the passage under the pointer in place", async () => {
    const { browser } = app;
    await openSession(browser, "claude-code", longId);
    await waitForText(browser, "Reply number 199.");
    // The newest groups are painted first, the rest of the page right after.
    const prompts = () => browser.execute(() => document.querySelectorAll("[data-conversation-list] [data-anchor]").length);
    await browser.waitUntil(async () => (await prompts()) >= 15, { timeout: 15000 });
    assert.equal(await prompts(), 15, "30 groups: 15 prompts");
    await browser.execute(() => (document.querySelector("[data-conversation-list]").scrollTop = 0));
    const button = await browser.$("button=Show earlier messages");
    await button.waitForClickable();
    // The passage just below the button, where the pointer rests after the press.
    const anchor = await browser.$("[data-conversation-list] [data-anchor]");
    const read = () => browser.execute((el) => Math.round(el.getBoundingClientRect().top), anchor);
    const top = await read();
    await button.click();
    await browser.waitUntil(async () => (await browser.execute(() => document.querySelectorAll("[data-conversation-list] [data-anchor]").length)) === 30, {
      timeout: 15000, // the earlier page comes from the program, slower on a loaded machine
    });
    // Read as painted: the list keeps the passage in place in the frame that
    // follows the drawing.
    await drawnWhole(browser);
    await frames(browser);
    assert.equal(await read(), top, "the passage stays where it was");
    await screenshot(browser, "conversation-earlier-page.png");
    assert.equal(await read(), top, "and stays there once the page settled");
    const earlier = await browser.execute(() => document.querySelector("[data-conversation-list]").scrollTop);
    assert.ok(earlier > 0, "the new page lies above, out of view");
  });
});

describe("the empty draft", () => {
  let app;
  before(async () => {
    app = await launchApp({ prepare: (home) => writeSettings(home, { followsSessions: false, nativeLanguage: "ja", aiLanguage: "en", interfaceLanguage: "en" }) });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
  });
  after(async () => app?.close());

  test("shows the new-session page with the offer to follow the sessions", async () => {
    const { browser } = app;
    await waitForText(browser, "What should Claude Code do?");
    await waitForText(browser, "Write in Japanese and press Enter.");
    await waitForText(browser, "Turn on");
    await screenshot(browser, "conversation-new-session.png");
  });
});
