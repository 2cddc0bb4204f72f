// The conversation store in the real app: lines the agent appends to its
// record file reach the store in order and come back translated by the
// stand-in service; a typed text is translated at once beside the session's
// queue; a picture of 20 MB pasted between two replies in one write leaves
// both replies on screen, and a new session file that appears with a reply
// of 50 MB is followed. The test build exposes the page's stores as
// window.kavoStores.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { launchApp, inPage, startStandin } from "./harness.mjs";

const sessionId = "7d2e1c90-4b3a-4f6e-9c21-0a8b7e6d5c43";
const conversationId = `claude-code-${sessionId}`;
const email = "jun@example.com";
let app;
let standin;
let recordFile;
let line = 0;

function record(type, content, id = sessionId) {
  line += 1;
  const message =
    type === "user"
      ? { role: "user", content }
      : { role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: content }], stop_reason: null };
  return JSON.stringify({ type, message, uuid: `${type}-${line}`, sessionId: id, cwd: "/work/shop", timestamp: new Date().toISOString() }) + "\n";
}

const store = (browser) =>
  browser.execute(() => {
    const s = window.kavoStores?.conversation.getState();
    return s && { id: s.id, messages: s.messages.map(({ original, translation, working, source, role, error }) => ({
        role,
        original,
        translation,
        working,
        ...(source != null ? { source } : {}),
        ...(error ? { error } : {}),
      })) };
  });

async function waitFor(what, check, ms = 20000) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await store(app.browser);
    if (last && check(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}; the store holds ${JSON.stringify(last)}`);
}

before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Jun", password: "secret pass" });
  app = await launchApp({
    prepare: (home) => {
      const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
      mkdirSync(config, { recursive: true });
      writeFileSync(
        join(config, "settings.json"),
        JSON.stringify({ followsSessions: true, hasCompletedSetup: true, nativeLanguage: "ko", copiesTranslation: false }),
      );
      const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-work-shop");
      mkdirSync(project, { recursive: true });
      recordFile = join(project, `${sessionId}.jsonl`);
      writeFileSync(recordFile, record("user", "Please fix the cart total") + record("assistant", "Looking at the cart now."));
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  const signedIn = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "secret pass" });`,
  );
  assert.ok(signedIn.ok, JSON.stringify(signedIn));
});

after(async () => {
  if (app) await app.close();
  standin?.stop();
});

test("the followed session is shown, its history untranslated", async () => {
  const state = await waitFor("the session's conversation is shown", (s) => s.id === conversationId && s.messages.length === 2);
  assert.deepEqual(
    state.messages.map((m) => [m.role, m.original, m.translation, m.working]),
    [
      ["me", "", "Please fix the cart total", false],
      ["ai", "Looking at the cart now.", "", false],
    ],
  );
});

test("appended replies reach the store in order and come back translated", async () => {
  const replies = ["The total skips the discount.", "I changed the sum in cart.ts.", "The tests pass now."];
  for (const reply of replies) appendFileSync(recordFile, record("assistant", reply));
  const state = await waitFor("three translated replies", (s) => s.messages.length === 5 && s.messages.slice(2).every((m) => m.translation !== "" && !m.working));
  assert.deepEqual(
    state.messages.slice(2).map((m) => m.original),
    replies,
  );
  for (const m of state.messages.slice(2)) {
    assert.equal(m.working, false);
    assert.equal(m.translation, `[en→ko] ${m.original}`);
  }
});

test("a typed text is translated at once beside a running session queue", async () => {
  // The next translation, the session's, drips a character every 300 ms
  // (about twelve seconds): room for the typed text on a loaded machine.
  const fault = await fetch(`${standin.base}/_test/faults`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ fault: "slow", path: "/api/v1/translations", times: 1, steps: 60, dripMs: 300 }),
  });
  assert.equal(fault.status, 204);
  appendFileSync(recordFile, record("assistant", "Now I will update the changelog."));
  await waitFor("the slow reply is being translated", (s) => s.messages.at(-1)?.original === "Now I will update the changelog." && s.messages.at(-1).working);
  await app.browser.execute(() => void window.kavoStores.conversation.getState().send("변경 기록도 고쳐 주세요", "me"));
  const state = await waitFor("the typed text is translated", (s) => s.messages.some((m) => m.role === "me" && !m.working && m.original === "변경 기록도 고쳐 주세요"), 12000);
  const slow = state.messages.find((m) => m.original === "Now I will update the changelog.");
  assert.equal(slow.working, true, "the typed text did not wait behind the session's queue");
  assert.deepEqual(state.messages.at(-1), {
    role: "me",
    original: "변경 기록도 고쳐 주세요",
    translation: "[ko→en] 변경 기록도 고쳐 주세요",
    working: false,
  });
  await waitFor("the slow reply finishes", (s) => s.messages.some((m) => m.original === "Now I will update the changelog." && !m.working && m.translation !== ""), 40000);
});

// The texts the conversation list shows.
const shownTexts = () => app.browser.execute(() => document.querySelector("[data-conversation-list]")?.textContent ?? "");

test("a picture of 20 MB pasted between two replies written at once leaves both replies on screen", async () => {
  const picture = { type: "image", source: { type: "base64", media_type: "image/png", data: "A".repeat(20 * 1024 * 1024) } };
  appendFileSync(
    recordFile,
    record("assistant", "Here is what the page shows now.") +
      record("user", [{ type: "text", text: "This is what I see" }, picture]) +
      record("assistant", "The button is hidden behind the banner."),
  );
  await waitFor("both replies", (s) =>
    ["Here is what the page shows now.", "The button is hidden behind the banner."].every((text) => s.messages.some((m) => m.original === text)),
  );
  await app.browser.waitUntil(async () => {
    const text = await shownTexts();
    return text.includes("Here is what the page shows now.") && text.includes("The button is hidden behind the banner.");
  }, { timeout: 20000, timeoutMsg: "the replies are not on screen" });
});

test("a new session file that appears with a reply of 50 MB is followed", async () => {
  const otherId = "8e3f2d01-5c4b-4a7f-8d32-1b9c8f7e6d54";
  const long = "The whole code base, described. ".repeat(Math.ceil((50 * 1024 * 1024) / 32)).trim();
  writeFileSync(
    join(dirname(recordFile), `${otherId}.jsonl`),
    record("user", "Describe the whole code base", otherId) + record("assistant", long, otherId),
  );
  // Read in the page: the reply is too large to bring out at every look.
  const shown = () =>
    app.browser.execute(() => {
      const s = window.kavoStores.conversation.getState();
      return { id: s.id, texts: s.messages.map((m) => [m.role, Math.max(m.original.length, m.translation.length)]) };
    });
  await app.browser.waitUntil(async () => (await shown()).id === `claude-code-${otherId}`, {
    timeout: 60000,
    timeoutMsg: "the new session is not followed",
  });
  // The long reply may come in a later update than the prompt.
  await app.browser
    .waitUntil(async () => (await shown()).texts.length >= 2, { timeout: 60000 })
    .catch(() => {});
  assert.deepEqual((await shown()).texts, [
    ["me", "Describe the whole code base".length],
    ["ai", long.length],
  ]);
});
