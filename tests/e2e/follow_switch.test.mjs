// A session update that meets a switch, in the real app: the user pastes a
// translated draft into session A, and while the update that carries that
// prompt waits for the draft conversation (held back by the program), the
// user opens session B in the sidebar. B never shows, nor keeps, A's prompt;
// shown again, A has it, matched to the draft.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { launchApp, inPage, startStandin, pollUntil } from "./harness.mjs";
import { writeSettings, claudeLine, writeTwoSessions } from "./agent_sessions.mjs";

const idA = "5b0c2d3e-1f4a-4b5c-8d6e-7f8091a2b3c4";
const idB = "6c1d3e4f-2a5b-4c6d-9e7f-8091a2b3c4d5";
const conversationA = `claude-code-${idA}`;
const conversationB = `claude-code-${idB}`;
const DRAFT = { original: "설정 창을 열어 주세요", translation: "Open the settings dialog, please." };
// How long the program holds back the update's load of the drafts.
const HOLD_MS = 8000;
const email = "yuna@example.com";
const password = "secret pass";
let app;
let standin;
let fileA;

const line = (sessionId, type, text, uuid, at) => claudeLine(sessionId, type, text, uuid, { at });

const store = () =>
  app.browser.execute(() => {
    const s = window.kavoStores?.conversation.getState();
    return s && { id: s.id, session: s.session?.id ?? null, messages: s.messages.map(({ original, translation, source }) => ({ original, translation, source })) };
  });

const waitFor = (what, check, ms = 20000) => pollUntil(what, store, check, { ms, every: 50 });

const holdsPasted = (s) => s.messages.some((m) => m.translation === DRAFT.translation || m.original === DRAFT.original);

before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Yuna", password });
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", interfaceLanguage: "en", copiesTranslation: false });
      fileA = writeTwoSessions(home, idA, idB);
    },
  });
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeoutMsg: "the page did not get ready" });
  // A translated draft, written a few minutes ago and not yet seen in a session.
  const drafted = await inPage(
    browser,
    `await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });
     const at = (minutes) => new Date(Date.now() - minutes * 60000).toISOString();
     await window.kavoBridge.invoke("save_conversation", { conversation: {
       id: "new-session", title: "draft", updated: at(20), session: null,
       messages: [{ id: "d1", role: "me", original: ${JSON.stringify(DRAFT.original)}, translation: ${JSON.stringify(DRAFT.translation)}, date: at(5) }],
     } });
     return true;`,
  );
  assert.deepEqual(drafted, { ok: true });
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeoutMsg: "the page did not get ready again" });
});

after(async () => {
  if (app) await app.close();
  await standin?.stop();
});

test("an update held while the user opens another session is not written into it", async () => {
  const { browser } = app;
  await waitFor("session A is followed and shown", (s) => s.id === conversationA && s.messages.length === 2);
  await browser.waitUntil(() => browser.execute((id) => Boolean(document.querySelector(`[data-sidebar] [data-conversation="${id}"] button`)), conversationB), {
    timeoutMsg: "session B is not listed in the sidebar",
  });
  // Every update before this one has been applied, and the arrival of the
  // next is noted in the page.
  const ready = await inPage(
    browser,
    `const follow = window.kavoStores.conversation.getState().follow;
     await follow({ session: { agent: "codex", id: "none", title: "" }, conversationId: "codex-none", reason: "reply", whole: false, active: 0, entries: [] });
     window.__updates = [];
     window.kavoBridge.listen("session-update", (u) => window.__updates.push({ id: u.conversationId, reason: u.reason, at: Date.now() }));
     await window.kavoBridge.invoke("test_delay_call", { command: "load_conversation", ms: ${HOLD_MS} });
     return true;`,
  );
  assert.deepEqual(ready, { ok: true });

  // The user pastes the draft into session A; the update that carries it
  // waits for the draft conversation.
  appendFileSync(fileA, line(idA, "user", DRAFT.translation, "a-3"));
  const promptArrived = (id) => window.__updates.find((u) => u.id === id && u.reason === "prompt")?.at ?? 0;
  await browser.waitUntil(() => browser.execute(promptArrived, conversationA), {
    timeout: 15000,
    timeoutMsg: "no update for the prompt in session A",
  });
  const arrived = await browser.execute(promptArrived, conversationA);

  // Meanwhile the user opens session B.
  await (await browser.$(`[data-sidebar] [data-conversation="${conversationB}"] button`)).click();
  await waitFor("session B is shown", (s) => s.id === conversationB);
  const shownAt = await browser.execute(() => Date.now());
  assert.ok(shownAt - arrived < HOLD_MS - 500, `B was shown ${shownAt - arrived} ms after the update arrived: the race was not run`);

  // B's own update follows the held one; once B shows its session, the
  // held update is done.
  const b = await waitFor("session B shows its own entries", (s) => s.messages.some((m) => m.translation === "Tidy the README, please."), HOLD_MS + 15000);
  assert.equal(b.session, idB);
  assert.ok(!holdsPasted(b), `B shows A's prompt: ${JSON.stringify(b.messages)}`);
  assert.deepEqual(
    b.messages.map((m) => m.translation || m.original),
    ["Tidy the README, please.", "Done."],
  );
  const savedB = await inPage(browser, `return await window.kavoBridge.invoke("load_conversation", { id: "${conversationB}" });`);
  assert.ok(savedB.rejected?.code === "missing" || !JSON.stringify(savedB.ok).includes(DRAFT.translation), `B was saved with A's prompt: ${JSON.stringify(savedB)}`);

  // Shown again, A holds the prompt, matched to the draft it was pasted from.
  await (await browser.$(`[data-sidebar] [data-conversation="${conversationA}"] button`)).click();
  const a = await waitFor("session A shows the pasted draft", (s) => s.id === conversationA && s.messages.length === 3);
  assert.deepEqual(a.messages.at(-1), { original: DRAFT.original, translation: DRAFT.translation, source: a.messages.at(-1).source });
});
