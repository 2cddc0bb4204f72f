// A reply whose translation failed while this computer was signed out, in a
// conversation the user then left: after the sign-in, shown again, it is
// translated, with no failure left on it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { launchApp, inPage, startStandin, pollUntil } from "./harness.mjs";
import { writeSettings, claudeLine, writeTwoSessions } from "./agent_sessions.mjs";

const idA = "7e1d3c4f-2a5b-4c6d-9e7f-8091a2b3c4e6";
const idB = "8f2e4d5a-3b6c-4d7e-8f90-91a2b3c4d5f7";
const conversationA = `claude-code-${idA}`;
const conversationB = `claude-code-${idB}`;
const REPLY = "The cart total is fixed now.";
const email = "yuna@example.com";
const password = "secret pass";
let app;
let standin;
let fileA;

const line = (sessionId, type, text, uuid, at) => claudeLine(sessionId, type, text, uuid, { at });

const store = () =>
  app.browser.execute(() => {
    const s = window.kavoStores?.conversation.getState();
    return s && { id: s.id, messages: s.messages.map(({ original, translation, error, working }) => ({ original, translation, error: error?.code ?? null, working })) };
  });

const waitFor = (what, check, ms = 30000) => pollUntil(what, store, check, { ms, every: 100 });

const reply = (s) => s.messages.find((m) => m.original === REPLY);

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
});

after(async () => {
  if (app) await app.close();
  await standin?.stop();
});

test("a translation that failed signed out is translated when its conversation is shown again after the sign-in", async () => {
  const { browser } = app;
  await waitFor("session A is followed and shown", (s) => s.id === conversationA && s.messages.length === 2);
  await browser.waitUntil(() => browser.execute(() => window.kavoStores.app.getState().account === null), {
    timeoutMsg: "the app does not know it is signed out",
  });

  // The agent replies while this computer is signed out.
  appendFileSync(fileA, line(idA, "assistant", REPLY, "a-3"));
  await waitFor("the reply's translation did not fail signed out", (s) => reply(s)?.error === "signed_out");

  // The user opens session B, signs in there, and goes back to A.
  await (await browser.$(`[data-sidebar] [data-conversation="${conversationB}"] button`)).click();
  await waitFor("session B is not shown", (s) => s.id === conversationB);
  const signedIn = await inPage(
    browser,
    `const outcome = await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });
     window.kavoStores.app.getState().signedIn(outcome.account);
     return outcome.kind;`,
  );
  assert.deepEqual(signedIn, { ok: "signedIn" });
  await (await browser.$(`[data-sidebar] [data-conversation="${conversationA}"] button`)).click();
  await waitFor("session A is not shown again", (s) => s.id === conversationA);
  const done = await waitFor("the reply is not translated after the sign-in", (s) => {
    const m = reply(s);
    return !!m && m.translation !== "" && m.error === null && !m.working;
  });
  assert.deepEqual(done.messages.filter((m) => m.error !== null), []);
  assert.equal(await browser.$$('[role="alert"]').then((alerts) => alerts.length), 0, "an alert is still shown");
});
