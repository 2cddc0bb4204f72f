// The user's language changed while a reply is being translated: the
// translation made in the language left is not taken for one in the new
// language; it is marked with its own and translated again into the new one.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, startStandin, pollUntil } from "./harness.mjs";
import { writeSettings, claudeLine } from "./agent_sessions.mjs";

const id = "9a3f5e6b-4c7d-4e8f-9a01-a2b3c4d5e6f8";
const conversation = `claude-code-${id}`;
const REPLY = "The cart total is fixed now.";
const email = "yuna@example.com";
const password = "secret pass";
let app;
let standin;
let file;

const line = (type, text, uuid) => claudeLine(id, type, text, uuid);

const reply = () =>
  app.browser.execute((text) => {
    const s = window.kavoStores?.conversation.getState();
    const m = s?.messages.find((m) => m.original === text);
    return m ? { id: s.id, translation: m.translation, language: m.language ?? null, working: m.working } : null;
  }, REPLY);

const waitFor = (what, check, ms = 40000) => pollUntil(what, reply, check, { ms, every: 100 });

before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Yuna", password });
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en", interfaceLanguage: "en", copiesTranslation: false });
      const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-yuna-work-shop");
      mkdirSync(project, { recursive: true });
      file = join(project, `${id}.jsonl`);
      writeFileSync(file, line("user", "Please fix the cart total.", "a-1") + line("assistant", "Looking at the cart now.", "a-2"));
    },
  });
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeoutMsg: "the page did not get ready" });
  const signedIn = await inPage(
    browser,
    `const outcome = await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });
     window.kavoStores.app.getState().signedIn(outcome.account);
     return outcome.kind;`,
  );
  assert.deepEqual(signedIn, { ok: "signedIn" });
});

after(async () => {
  if (app) await app.close();
  await standin?.stop();
});

test("a Korean translation that lands after a switch to Japanese is marked Korean, then translated into Japanese", async () => {
  const { browser } = app;
  await browser.waitUntil(() => browser.execute((c) => window.kavoStores.conversation.getState().id === c, conversation), {
    timeoutMsg: "the session is not shown",
  });
  // The next translation streams slowly, so that the switch comes while it runs.
  await standin.post("/_test/faults", { fault: "slow", path: "/api/v1/translations", times: 1, steps: 6, dripMs: 1500 });
  appendFileSync(file, line("assistant", REPLY, "a-3"));
  await waitFor("the reply is not being translated", (r) => r.working);
  const switched = await inPage(browser, `await window.kavoStores.app.getState().update({ nativeLanguage: "ja" }); return true;`);
  assert.deepEqual(switched, { ok: true });

  const done = await waitFor("the reply is not translated into Japanese", (r) => !r.working && r.translation === `[en→ja] ${REPLY}`);
  assert.equal(done.language, "ja");
  const lang = await browser.execute((text) => {
    const found = [...document.querySelectorAll("[data-app-root] main *")].find((e) => e.childElementCount === 0 && e.textContent === text);
    return found?.closest("[lang]")?.getAttribute("lang") ?? null;
  }, `[en→ja] ${REPLY}`);
  assert.equal(lang, "ja");
  // Each translation asked once: the one in Korean, and again in Japanese.
  const asked = (await standin.get("/_test/requests")).filter((r) => r.path === "/api/v1/translations" && String(r.body).includes(REPLY));
  assert.deepEqual(asked.map((r) => JSON.parse(r.body).target), ["ko", "ja"]);
});
