// Desktop services on the session bus that take a call and never answer it:
// the notification service and the portal that opens addresses. The page's
// calls, which pass through the main loop, keep answering meanwhile; a notice
// that cannot be shown goes to the log, and the address's call answers once
// (with its failure) when the service has gone.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import dbus from "dbus-next";
import { launchApp, inPage, withSettings } from "./harness.mjs";

const APP_ID = "app.kavo.desktop";
let app;
before(async () => {
  // GLib opens addresses through the portal when told to, as in a sandbox.
  app = await launchApp({ env: { GTK_USE_PORTAL: "1" }, prepare: withSettings({ hasCompletedSetup: true, interfaceLanguage: "en" }) });
  await app.browser.url("kavo://localhost/index.html");
  await inPage(app.browser, `await window.kavoBridge.invoke("bootstrap");`);
});
after(async () => app && (await app.close()));

// Owns `name` on a connection of its own and takes every call to it without
// answering; its end makes the bus fail the calls still waiting.
async function silentService(name) {
  const bus = dbus.sessionBus();
  const calls = [];
  bus.addMethodHandler((msg) => {
    if (msg.destination !== name && msg.destination !== bus.name) return false;
    calls.push(`${msg.interface}.${msg.member}`);
    return true;
  });
  await bus.requestName(name, 0);
  return { calls, end: () => bus.disconnect() };
}

function logText() {
  const file = join(app.home.env.XDG_STATE_HOME, APP_ID, "logs", "kavo.log");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
}

async function waitFor(check, ms, what) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`within ${ms} ms: ${what}`);
}

// The page calls the app one call after another (each answered on the main
// loop) and keeps the longest wait. Reading it goes through the main loop
// too: a reading that does not come back within 5 s is a main loop held.
async function startCalls() {
  await app.browser.execute(() => {
    window.__calls = { longest: 0, count: 0, running: true };
    (async () => {
      while (window.__calls.running) {
        const started = performance.now();
        await window.kavoBridge.invoke("is_fullscreen");
        window.__calls.longest = Math.max(window.__calls.longest, performance.now() - started);
        window.__calls.count++;
        await new Promise((r) => setTimeout(r, 5));
      }
    })();
  });
}

async function stopCalls() {
  let timer;
  const read = app.browser.execute(() => {
    window.__calls.running = false;
    return window.__calls;
  });
  const calls = await Promise.race([read, new Promise((r) => (timer = setTimeout(() => r(null), 5000)))]);
  clearTimeout(timer);
  assert.ok(calls, "the page was not reached within 5 s: the main loop is held");
  return calls;
}

test("a notification service that never answers holds no call; the notice goes to the log", { timeout: 120000 }, async () => {
  const service = await silentService("org.freedesktop.Notifications");
  try {
    await startCalls();
    // Nothing selected and nothing on the clipboard: the app gives a notice.
    execFileSync("xdotool", ["key", "ctrl+alt+n"]);
    await waitFor(() => service.calls.length > 0, 10000, "the app calls the notification service");
    await new Promise((r) => setTimeout(r, 3000));
    const { longest, count } = await stopCalls();
    console.log(`notification service silent: ${count} calls, the longest ${Math.round(longest)} ms`);
    assert.ok(count > 10, `only ${count} calls answered`);
    assert.ok(longest < 1000, `a call took ${Math.round(longest)} ms while the notice waited`);
  } finally {
    service.end();
  }
  // The service gone, the call that waited for it fails at once.
  await waitFor(() => /notification not shown/.test(logText()), 20000, "the notice not shown in kavo.log");
});

test("a portal that never answers holds no call; open_url answers once it has gone", { timeout: 120000 }, async () => {
  // With no app for the address, GLib asks the portal.
  const portal = await silentService("org.freedesktop.portal.Desktop");
  let ended = false;
  try {
    await startCalls();
    await app.browser.execute(() => {
      window.__opened = [];
      window.kavoBridge
        .invoke("open_url", { url: "https://example.com/kavo?silent=1" })
        .then((v) => window.__opened.push({ ok: v }), (e) => window.__opened.push({ failed: e }));
    });
    await waitFor(() => portal.calls.length > 0, 10000, "the app calls the portal");
    await new Promise((r) => setTimeout(r, 3000));
    const { longest, count } = await stopCalls();
    console.log(`portal silent: ${count} calls, the longest ${Math.round(longest)} ms`);
    assert.ok(count > 10, `only ${count} calls answered`);
    assert.ok(longest < 1000, `a call took ${Math.round(longest)} ms while the address waited`);
    assert.deepEqual(await app.browser.execute(() => window.__opened), [], "open_url still waits for the portal");
    portal.end();
    ended = true;
    await waitFor(async () => (await app.browser.execute(() => window.__opened)).length > 0, 10000, "open_url answers");
    await new Promise((r) => setTimeout(r, 300));
    const answers = await app.browser.execute(() => window.__opened);
    assert.equal(answers.length, 1, JSON.stringify(answers));
    assert.equal(answers[0].failed?.code, "open_failed", JSON.stringify(answers));
  } finally {
    if (!ended) portal.end();
  }
});
