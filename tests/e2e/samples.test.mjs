// The sample sessions that ship in samples/ (the README's way to see the app
// without agent sessions of one's own) show every kind of passage: a prompt,
// thoughts, replies, tool steps, a task list, a plan, an answered question, a
// picture, a question waiting and a command waiting for approval in Claude
// Code, and in Codex a command waiting for approval.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { inPage, launchApp, saveScreenshot, startStandin } from "./harness.mjs";
import { writeSettings } from "./agent_sessions.mjs";

const samples = new URL("../../samples/", import.meta.url).pathname;
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
const TAX = "5b7e2c14-9d3a-4f61-b8e2-7c0a1d4e9f35";
const THEME = "a2d94f60-31c8-4b57-9e0d-6f18c3b72a49";
const ORDERS = "0199c3d4-5e6f-7a80-9b1c-2d3e4f5a6b7c";

let standin;
let app;
let firstFollowed;

// Fresh copies, modified now as a live session's files would be: by the
// README's own touch commands, run where its samples/ is the copy.
function copySamples(home) {
  cpSync(join(samples, "claude"), home.env.CLAUDE_CONFIG_DIR, { recursive: true });
  cpSync(join(samples, "codex"), home.env.CODEX_HOME, { recursive: true });
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const touches = readme.split("\n").filter((line) => /^touch /.test(line));
  assert.ok(touches.length > 0, "the README touches the samples");
  const checkout = join(home.home, "checkout");
  mkdirSync(join(checkout, "samples"), { recursive: true });
  symlinkSync(home.env.CLAUDE_CONFIG_DIR, join(checkout, "samples", "claude"));
  symlinkSync(home.env.CODEX_HOME, join(checkout, "samples", "codex"));
  execFileSync("bash", ["-euc", touches.join("\n")], { cwd: checkout, timeout: 10000 });
}

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  standin = await startStandin();
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, interfaceLanguage: "ja", nativeLanguage: "ja", aiLanguage: "en" });
      copySamples(home);
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 20000 });
  // Signed in, as the README has the newcomer do, so the stand-in translates.
  const email = "newcomer@example.com";
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "correct horse" });
  await signIn(email);
  // Following takes the window to the newest session first: the one the
  // README describes first.
  await app.browser.waitUntil(() => app.browser.execute(() => window.kavoStores.conversation.getState().session !== null), {
    timeout: 20000,
    timeoutMsg: "no session was followed",
  });
  firstFollowed = await app.browser.execute(() => window.kavoStores.conversation.getState().session.id);
});
after(async () => {
  await app?.close();
  standin?.stop();
});

async function signIn(email) {
  const sent = await inPage(
    app.browser,
    `await window.kavoBridge.invoke("send_sign_in_code", { email: ${JSON.stringify(email)}, language: "ja", purpose: "sign_in" });`,
  );
  assert.ok(!("rejected" in sent), JSON.stringify(sent));
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  const verified = await inPage(
    app.browser,
    `await window.kavoBridge.invoke("verify_sign_in_code", { email: ${JSON.stringify(email)}, code: "${code}" });
     await window.kavoStores.app.getState().refreshAccount();`,
  );
  assert.ok(!("rejected" in verified), JSON.stringify(verified));
}

// After the next two frames are painted, as the screen tour does.
async function capture(name) {
  await app.browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  await app.browser.pause(1000);
  await saveScreenshot(app.browser, join(screenshots, name));
}

async function show(agent, id) {
  await app.browser.executeAsync(
    (agent, id, done) => {
      (async () => {
        const store = window.kavoStores.conversation;
        if (store.getState().agent !== agent) await store.getState().showAgent(agent);
        await store.getState().refreshSessions();
        const listed = store.getState().listed.find((l) => l.session.id === id);
        if (listed) await store.getState().open(listed.conversationId);
        return Boolean(listed);
      })().then(done, () => done(false));
    },
    agent,
    id,
  );
}

async function waitForList(check, what) {
  let seen = "";
  await app.browser
    .waitUntil(
      async () => {
        seen = await app.browser.execute(() => document.querySelector("[data-conversation-list]")?.innerText ?? "");
        return check(seen);
      },
      { timeout: 20000, interval: 200 },
    )
    .catch(() => assert.fail(`${what}; the conversation read:\n${seen}`));
}

const inOrder = (texts) => (seen) => {
  let from = 0;
  for (const text of texts) {
    const at = seen.indexOf(text, from);
    if (at < 0) return false;
    from = at + text.length;
  }
  return true;
};

test("after the README's touch commands the window follows the sales-tax session first", () => {
  assert.equal(firstFollowed, TAX);
});

test("the Claude Code sample shows every kind of passage and waits for approval", async () => {
  await show("claude-code", TAX);
  await waitForList(
    inOrder([
      "The cart total on the checkout page leaves out the sales tax.",
      "I'll start by reading the cart code",
      "Sales tax in the cart total",
      "Should the sales tax apply to the shipping cost too?",
      "The cart total now includes the sales tax",
      "This is the checkout page now.",
      "Yes, it is right.",
    ]),
    "the passages are not all there in order",
  );
  await waitForList(inOrder(["Read the cart and tax code", "Add tests for the tax"]), "the task list is missing");
  assert.ok(await app.browser.execute(() => document.querySelector("[data-conversation-list] img") !== null), "the picture shows");
  const card = await app.browser.$('[data-conversation-list] [role="alert"]');
  await card.waitForExist({ timeout: 15000 });
  assert.match(await card.getText(), /npm run db:migrate/);
  await capture("samples-claude-code.png");
  await app.browser.execute(() => document.querySelector("[data-conversation-list] img").scrollIntoView({ block: "center" }));
  await capture("samples-picture.png");
});

test("the second Claude Code sample waits for an answer to its question", async () => {
  await show("claude-code", THEME);
  await waitForList(inOrder(["How should the customer get the dark theme?", "Follow the system", "A switch in settings", "Both"]), "the question is missing");
  assert.ok(await app.browser.execute(() => document.querySelector("[data-conversation-list] textarea") !== null), "the own-words box shows");
  await capture("samples-question.png");
});

test("the Codex sample waits for approval of its command", async () => {
  await show("codex", ORDERS);
  await waitForList(inOrder(["The orders page of the API is slow", "Found it: `listOrders`".replace(/`/g, "")]), "the Codex passages are missing");
  const card = await app.browser.$('[data-conversation-list] [role="alert"]');
  await card.waitForExist({ timeout: 15000 });
  const text = await card.getText();
  assert.match(text, /npm test -- orders/);
  assert.doesNotMatch(text, /bash -lc/);
  await capture("samples-codex.png");
});
