// Saved conversations in the real app: a session whose saved conversation is
// damaged still opens, from its records, with the failure in the window and
// the file kept aside; and the translation of the last reply, saved just
// before the app is ended, is there when it starts again, on a busy machine too.
import { spawn } from "node:child_process";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, mkdirSync, readFileSync, utimesSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { launchApp, inPage, privateHome, startStandin } from "./harness.mjs";
import { claudeProject, writeSettings, claudeLine } from "./agent_sessions.mjs";

const damagedId = "3a4b5c6d-7e8f-4a9b-8c0d-1e2f3a4b5c6d";
const followedId = "4b5c6d7e-8f9a-4b0c-9d1e-2f3a4b5c6d7e";
const email = "jun@example.com";
const password = "secret pass";
let standin;

const line = (sessionId, type, text, uuid) => claudeLine(sessionId, type, text, uuid, { cwd: "/home/mina/work/shop" });

const conversationsOf = (home) => join(home.env.XDG_DATA_HOME, "app.kavo.desktop", "conversations");

async function ready(browser) {
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeoutMsg: "the page did not get ready" });
}

before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Jun", password });
});

after(async () => {
  await standin?.stop();
});

test("a session whose saved conversation is damaged opens from its records, says so and keeps the file", async () => {
  // Its head reads (so it is listed), its messages do not.
  const damaged = JSON.stringify({
    id: `claude-code-${damagedId}`,
    title: "Cart totals",
    updated: new Date(Date.now() - 60_000).toISOString(),
    messages: [{ id: "m", role: "robot", original: "x", date: "d" }],
    session: { agent: "claude-code", id: damagedId, title: "Cart totals" },
  });
  let logFile;
  const app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", interfaceLanguage: "en" });
      logFile = join(home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log");
      const project = claudeProject(home);
      const damagedFile = join(project, `${damagedId}.jsonl`);
      writeFileSync(damagedFile, line(damagedId, "user", "Check the cart totals.", "d-1") + line(damagedId, "assistant", "The totals add up now.", "d-2"));
      const earlier = new Date(Date.now() - 10 * 60_000);
      utimesSync(damagedFile, earlier, earlier);
      // The window follows another session, the newest; a draft is the newest
      // saved conversation.
      writeFileSync(join(project, `${followedId}.jsonl`), line(followedId, "user", "Tidy the README.", "o-1") + line(followedId, "assistant", "Tidied.", "o-2"));
      mkdirSync(conversationsOf(home), { recursive: true, mode: 0o700 });
      writeFileSync(join(conversationsOf(home), `claude-code-${damagedId}.json`), damaged, { mode: 0o600 });
      const draft = { id: "new-session", title: "README", updated: new Date().toISOString(), session: null,
        messages: [{ id: "d1", role: "me", original: "README를 정리해 주세요", translation: "Please tidy the README.", date: new Date().toISOString() }] };
      writeFileSync(join(conversationsOf(home), "new-session.json"), JSON.stringify(draft), { mode: 0o600 });
    },
  });
  try {
    const { browser } = app;
    await ready(browser);
    // As the user finds it: the draft shown, the session listed.
    await browser.waitUntil(
      () =>
        browser.execute((id) => {
          const s = window.kavoStores.conversation.getState();
          return s.id === "new-session" && s.messages.length === 1 && s.listed.some((l) => l.session.id === id);
        }, damagedId),
      { timeoutMsg: "the draft is not shown, or the session not listed" },
    );
    // Clicked as soon as it is listed (the list may be drawn again meanwhile).
    await browser.waitUntil(
      () =>
        browser.execute((id) => {
          const item = document.querySelector(`[data-sidebar] [data-conversation="claude-code-${id}"] button`);
          item?.click();
          return Boolean(item);
        }, damagedId),
      { timeoutMsg: "the session is not in the sidebar" },
    );
    await browser.waitUntil(() => browser.execute(() => document.querySelector("[data-conversation-list]")?.textContent.includes("The totals add up now.")), {
      timeoutMsg: "the session did not open from its records",
    });
    const alert = await browser.$("[data-open-failure]");
    await alert.waitForExist({ timeoutMsg: "the window does not say why" });
    // In the user's words; the reader's own (English) goes to the log.
    assert.equal(await alert.getText(), "A file could not be read or saved.");
    await browser.waitUntil(() => existsSync(logFile) && readFileSync(logFile, "utf8").includes("unknown variant `robot`"), {
      timeoutMsg: "the reader's detail is not in the log",
    });
    const folder = conversationsOf(app.home);
    assert.equal(readFileSync(join(folder, `claude-code-${damagedId}.json.damaged`), "utf8"), damaged);
  } finally {
    await app.close();
  }
});

// Busy loops, one a processor, until the answer is called.
function busyLoops() {
  const loops = Array.from({ length: availableParallelism() }, () => spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }));
  const end = () => loops.forEach((loop) => loop.kill("SIGKILL"));
  process.once("exit", end);
  return end;
}

for (const busy of [false, true]) {
  test(`the last reply's translation is saved when the app is ended right after it${busy ? ", the machine busy" : ""}`, async () => {
    const home = privateHome();
    writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", interfaceLanguage: "en" });
    const file = join(claudeProject(home), `${followedId}.jsonl`);
    writeFileSync(file, line(followedId, "user", "Please fix the cart.", "f-1") + line(followedId, "assistant", "Looking at the cart now.", "f-2"));
    const conversationId = `claude-code-${followedId}`;
    try {
      let app = await launchApp({ home });
      const endLoad = busy ? busyLoops() : () => {};
      try {
        const { browser } = app;
        await ready(browser);
        const signed = await inPage(browser, `return await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });`);
        assert.ok(signed.ok, JSON.stringify(signed));
        await inPage(browser, `await window.kavoStores.app.getState().refreshAccount(); return true;`);
        await browser.waitUntil(() => browser.execute((id) => window.kavoStores.conversation.getState().id === id, conversationId), { timeoutMsg: "the session is not shown" });
        // Replies one after another, each translated as it comes; the app is
        // ended as soon as the last translation is on screen.
        for (let n = 1; n <= 5; n++) {
          appendFileSync(file, line(followedId, "assistant", `Reply ${n}: the cart is fixed.`, `f-r${n}`));
          await browser.waitUntil(() => browser.execute((n) => document.querySelector("[data-conversation-list]")?.textContent.includes(`[en→ko] Reply ${n}:`), n), {
            timeoutMsg: `reply ${n} was not translated`,
          });
        }
      } finally {
        await app.close();
        endLoad();
      }
      app = await launchApp({ home });
      try {
        await ready(app.browser);
        const loaded = await inPage(app.browser, `return await window.kavoBridge.invoke("load_conversation", { id: "${conversationId}" });`);
        assert.ok(loaded.ok, JSON.stringify(loaded));
        const translations = loaded.ok.messages.map((m) => m.translation);
        for (let n = 1; n <= 5; n++) assert.ok(translations.some((t) => t.includes(`[en→ko] Reply ${n}:`)), `reply ${n} is not saved: ${JSON.stringify(translations)}`);
      } finally {
        await app.close();
      }
    } finally {
      home.remove();
    }
  });
}
