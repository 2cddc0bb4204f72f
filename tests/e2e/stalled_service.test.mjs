// A stalled service holds only the calls that wait on it: with 25 service
// calls hanging, the session commands still answer at once.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyClaudeFixture, writeSettings } from "./agent_sessions.mjs";
import { inPage, launchApp, startStandin } from "./harness.mjs";

let sessionId;
const STALLED = 25;
let app;
let standin;

before(async () => {
  standin = await startStandin();
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { followsSessions: true, hasCompletedSetup: true });
      sessionId = copyClaudeFixture(home);
    },
  });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  if (app) await app.close();
  if (standin) await standin.stop();
});

async function stalledArrivals() {
  const requests = await standin.get("/_test/requests");
  return requests.filter((r) => r.path === "/api/v1/announcements").length;
}

test("session commands answer while 25 service calls are stalled", async () => {
  // Each stall ends after 20 s with a 503: the session commands must answer
  // before the first of them does.
  // The interface's own calls of announcements stall too; only ours are counted.
  await standin.post("/_test/faults", { fault: "stall", path: "/api/v1/announcements", times: 1000, stallMs: 20000 });
  const before = await stalledArrivals();
  await inPage(
    app.browser,
    `window.__stalledSettled = 0;
     window.__firstStallSettled = new Promise((resolve) => { window.__stallSettled = resolve; });
     for (let i = 0; i < ${STALLED}; i++) {
       window.kavoBridge.invoke("announcements", { language: "en" }).finally(() => {
         window.__stalledSettled += 1;
         window.__stallSettled();
       });
     }`,
  );
  // Every stalled call has reached the service (none waits for a thread).
  for (let arrived = 0; arrived < STALLED; ) {
    arrived = (await stalledArrivals()) - before;
    const settled = await app.browser.execute(() => window.__stalledSettled);
    assert.equal(settled, 0, `only ${arrived} of the ${STALLED} calls reached the service before a stall ended: the others waited for a thread`);
    if (arrived < STALLED) await new Promise((r) => setTimeout(r, 100));
  }

  const result = await inPage(
    app.browser,
    `const first = (name, args) => Promise.race([
       window.kavoBridge.invoke(name, args).then((value) => ({ name, value }), (error) => ({ name, error })),
       window.__firstStallSettled.then(() => ({ name, waited: "until a stalled service call ended" })),
     ]);
     const listed = await first("list_sessions", { agent: "claude-code" });
     const followed = await first("follow_sessions", {});
     return { listed, followed, stalledSettled: window.__stalledSettled };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  const { listed, followed, stalledSettled } = result.ok;
  assert.equal(listed.waited, undefined, `list_sessions waited ${listed.waited}`);
  assert.equal(followed.waited, undefined, `follow_sessions waited ${followed.waited}`);
  assert.equal(listed.error, undefined, JSON.stringify(listed.error));
  assert.equal(followed.error, undefined, JSON.stringify(followed.error));
  assert.deepEqual(
    listed.value.map((s) => s.session.id),
    [sessionId],
  );
  assert.equal(followed.value.session.id, sessionId);
  assert.equal(stalledSettled, 0);
  await fetch(`${standin.base}/_test/faults`, { method: "DELETE" });
});

const TRANSLATIONS = 40;

async function arrivals(path) {
  const requests = await standin.get("/_test/requests");
  return requests.filter((r) => r.path === path).length;
}

test("the account's calls answer while 40 translations are stalled at the service", async (t) => {
  const email = "stalled@example.com";
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "secret pass" });
  const sent = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("send_sign_in_code", { email: "${email}", language: "en", purpose: "sign_in" });`,
  );
  assert.ok(!("rejected" in sent), JSON.stringify(sent));
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  const signedIn = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("verify_sign_in_code", { email: "${email}", code: "${code}" });`,
  );
  assert.ok(signedIn.ok, JSON.stringify(signedIn));

  // Each stall ends after 30 s with a 503: the account's calls must answer
  // before the first of them does.
  await standin.post("/_test/faults", { fault: "stall", path: "/api/v1/translations", times: 1000, stallMs: 30000 });
  const before = await arrivals("/api/v1/translations");
  await inPage(
    app.browser,
    `window.__translationsSettled = 0;
     window.__firstTranslationSettled = new Promise((resolve) => { window.__translationSettled = resolve; });
     for (let i = 0; i < ${TRANSLATIONS}; i++) {
       window.kavoBridge
         .invoke("translate", { id: "stalled-" + i, text: "안녕하세요", role: "me", context: [], onSnapshot: new window.kavoBridge.Channel() })
         .finally(() => {
           window.__translationsSettled += 1;
           window.__translationSettled();
         });
     }`,
  );
  // Most of them have reached the service and wait there.
  for (let arrived = 0; arrived < 20; ) {
    arrived = (await arrivals("/api/v1/translations")) - before;
    const settled = await app.browser.execute(() => window.__translationsSettled);
    assert.equal(settled, 0, "a stalled translation ended before the account's calls were made");
    if (arrived < 20) await new Promise((r) => setTimeout(r, 100));
  }

  const result = await inPage(
    app.browser,
    `const first = (name, args) => {
       const sent = performance.now();
       return Promise.race([
         window.kavoBridge.invoke(name, args).then(
           (value) => ({ name, ms: Math.round(performance.now() - sent) }),
           (error) => ({ name, error }),
         ),
         window.__firstTranslationSettled.then(() => ({ name, waited: "until a stalled translation ended" })),
       ]);
     };
     return {
       calls: await Promise.all([
         first("account_status", {}),
         first("announcements", { language: "en" }),
         first("support_unread", {}),
         first("list_devices", {}),
       ]),
       settled: window.__translationsSettled,
     };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  t.diagnostic(`answered after: ${JSON.stringify(result.ok.calls)}`);
  for (const call of result.ok.calls) {
    assert.equal(call.waited, undefined, `${call.name} waited ${call.waited}`);
    assert.equal(call.error, undefined, `${call.name}: ${JSON.stringify(call.error)}`);
  }
  assert.equal(result.ok.settled, 0);
  await fetch(`${standin.base}/_test/faults`, { method: "DELETE" });
});
