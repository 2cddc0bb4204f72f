// The support switch "Include the app's log" promises that the log has no
// text the user translated. Here the user writes distinctive sentences and
// has them translated (one of them fails at the service), the followed
// session brings a reply that is translated too, the page reports errors
// while all that text is on screen (a conversation that cannot be saved, an
// uncaught error), and a message goes to customer service with the log. None
// of those words may reach kavo.log, nor the log that went along.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inPage, launchApp, startStandin } from "./harness.mjs";
import { claudeProject, writeSettings } from "./agent_sessions.mjs";

const sessionId = "5e1f0a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
const email = "privacy@example.com";
// Words that appear nowhere else: each stands for text the user translated.
const WRITTEN = "쿼카젤리 바람개비를 고쳐 주세요";
const WRITTEN_FAILING = "바람개비 색도 바꿔 주세요";
const REPLY = "The quokkajelly pinwheel is fixed now.";
const PROMPT = "Fix the quokkajelly pinwheel please";
const SUPPORT = "My quokkajelly pinwheel question";
const MARKS = ["쿼카젤리", "바람개비", "quokkajelly", "pinwheel"];

let app;
let standin;
let recordFile;
let logFile;
let conversations;
let line = 0;

function record(type, text) {
  line += 1;
  const message =
    type === "user"
      ? { role: "user", content: text }
      : { role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text }], stop_reason: null };
  return JSON.stringify({ type, message, uuid: `${type}-${line}`, cwd: "/work/zoo", timestamp: new Date().toISOString() }) + "\n";
}

const readLog = () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : "");

async function waitFor(what, check, ms = 20000) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(what);
}

const messages = () =>
  app.browser.execute(() =>
    window.kavoStores.conversation.getState().messages.map(({ role, original, translation, working }) => ({ role, original, translation, working })),
  );

function leaks(text) {
  return MARKS.filter((mark) => text.includes(mark));
}

before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Pia", password: "secret pass" });
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", copiesTranslation: true });
      recordFile = join(claudeProject(home), `${sessionId}.jsonl`);
      writeFileSync(recordFile, record("user", PROMPT) + record("assistant", "Looking at it."));
      logFile = join(home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log");
      conversations = join(home.env.XDG_DATA_HOME, "app.kavo.desktop", "conversations");
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  const signedIn = await inPage(
    app.browser,
    `const account = await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "secret pass" });
     window.kavoStores.app.getState().signedIn(account.account ?? account);
     return true;`,
  );
  assert.ok(signedIn.ok, JSON.stringify(signedIn));
});

after(async () => {
  if (app) await app.close();
  standin?.stop();
});

test("what the user translates, follows and sends stays out of the log", async () => {
  // The followed session is shown.
  await waitFor("the session is shown", async () => (await messages()).some((m) => m.translation === PROMPT || m.original === PROMPT));

  // Saving the conversation fails from here on: a file stands where its folder goes.
  rmSync(conversations, { recursive: true, force: true });
  writeFileSync(conversations, "");

  // Written in the message box and translated.
  const box = app.browser.$("textarea[data-message-box]");
  await box.waitForDisplayed({ timeout: 15000 });
  await box.setValue(WRITTEN);
  await app.browser.keys("Enter");
  await waitFor("the written text is translated", async () =>
    (await messages()).some((m) => m.role === "me" && m.original === WRITTEN && !m.working && m.translation !== ""),
  );
  // The program writes saves after it has answered them: it logs the failure.
  await waitFor("the failed save reaches the log", () => readLog().includes("could not save the conversation"));

  // Written again; the service fails this one.
  await standin.post("/_test/faults", { fault: "error-event", path: "/api/v1/translations", times: 1, errorCode: "busy" });
  await box.setValue(WRITTEN_FAILING);
  await app.browser.keys("Enter");
  await waitFor("the second text fails", async () =>
    (await app.browser.execute(
      (original) => window.kavoStores.conversation.getState().messages.some((m) => m.original === original && m.error),
      WRITTEN_FAILING,
    )),
  );

  // A reply of the followed session, translated.
  appendFileSync(recordFile, record("assistant", REPLY));
  await waitFor("the reply is translated", async () =>
    (await messages()).some((m) => m.original === REPLY && !m.working && m.translation !== ""),
  );

  // The page reports an error while the text is on screen. The page forwards
  // one report at a time and leaves in the console what comes meanwhile (a
  // failed save of the translated reply may be on its way), so the error is
  // raised again until one reaches the log.
  await waitFor("the page's error reaches the log", async () => {
    if (readLog().includes("Uncaught privacy check from the page")) return true;
    await app.browser.execute(() => {
      setTimeout(() => {
        throw new Error("privacy check from the page");
      });
    });
    return false;
  });

  // A message to customer service, with the log as the switch has it at first.
  await app.browser.execute(() => window.kavoStores.support.getState().show(true));
  const text = app.browser.$('//div[@role="dialog"]//textarea');
  await text.waitForDisplayed({ timeout: 15000 });
  await app.browser.$('//div[@role="dialog"]//*[contains(., "No messages yet")]').waitForDisplayed({ timeout: 15000 });
  const logSwitch = app.browser.$('//div[@role="dialog"]//button[@role="switch"]');
  assert.equal(await logSwitch.getAttribute("aria-checked"), "true", "the log goes with the message unless switched off");
  await text.setValue(SUPPORT);
  await app.browser.$('//div[@role="dialog"]//button[normalize-space()="Send"]').click();
  const sent = await waitFor("the message reaches customer service", async () =>
    (await standin.get("/_test/requests")).find((row) => row.path === "/api/v1/support/messages"),
  );
  const appLog = JSON.parse(sent.body).appLog;
  assert.equal(typeof appLog, "string", "the message carries the log");
  assert.ok(appLog.includes("translate ["), "the log that went along is the app's");
  assert.deepEqual(leaks(appLog), [], "the log sent to customer service holds translated text");

  // Everything above did reach the log, in its own words.
  await waitFor("the support message is logged", () => readLog().includes("writing to customer service"));
  const log = readLog();
  for (const line of [
    "translate [",
    "the server reported busy",
    "sessions: ",
    "could not save the conversation",
    "Uncaught privacy check from the page",
    "writing to customer service",
  ])
    assert.ok(log.includes(line), `the log has no line with "${line}"`);
  assert.deepEqual(leaks(log), [], `kavo.log holds translated text:\n${log.split("\n").filter((l) => leaks(l).length).join("\n")}`);
});
