// The selection shortcut and the clipboard in the real app: the PRIMARY
// selection of another client, else the clipboard's text, reaches the page as
// "incoming-text"; an owner that never answers holds neither the page's calls
// nor the window, and the notice for no text comes after its time limit; a
// clipboard manager that never answers holds no call of the page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import dbus from "dbus-next";
import { endProcessTree, launchApp, inPage, startStandin, withSettings } from "./harness.mjs";
import { startNotifications } from "./desktop_bus.mjs";

const email = "mina@example.com";
const bus = dbus.sessionBus();
let app;
let standin;
let notifications;
let helpers;
const owners = [];
before(async () => {
  // The owner that never answers, built with the system's Xlib.
  const dir = mkdtempSync(join(tmpdir(), "kavo-silent-"));
  const program = join(dir, "silent_owner");
  execFileSync("cc", ["-o", program, fileURLToPath(new URL("./silent_owner.c", import.meta.url)), "-lX11"], {
    timeout: 60000,
  });
  helpers = { program, remove: () => rmSync(dir, { recursive: true, force: true }) };
  notifications = await startNotifications(bus);
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "secret pass" });
  // Translations are not copied: the clipboard stays with the owner under test.
  app = await launchApp({ prepare: withSettings({ hasCompletedSetup: true, nativeLanguage: "ko", interfaceLanguage: "en", copiesTranslation: false }) });
  await app.browser.url("kavo://localhost/index.html");
  await inPage(
    app.browser,
    `await window.kavoBridge.invoke("bootstrap");
     window.__incoming = [];
     window.kavoBridge.listen("incoming-text", (p) => window.__incoming.push(p.text));`,
  );
  const signedIn = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "secret pass" });`,
  );
  assert.ok(signedIn.ok, JSON.stringify(signedIn));
});
after(async () => {
  for (const owner of owners) owner.kill("SIGKILL");
  if (app) await app.close();
  await standin?.stop();
  bus.disconnect();
  helpers?.remove();
});

// xclip keeps serving the selection until another client takes it.
async function own(selection, text) {
  const child = spawn("xclip", ["-selection", selection, "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
  child.stdin.end(text);
  owners.push(child);
  await new Promise((r) => setTimeout(r, 300));
}

// Takes `selections` and never answers for them; answers once it holds them.
function ownSilently(...selections) {
  const child = spawn(helpers.program, selections, { stdio: ["ignore", "pipe", "inherit"] });
  owners.push(child);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the silent owner did not start")), 10000);
    child.stdout.on("data", (chunk) => {
      if (String(chunk).includes("owned")) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on("exit", (code) => reject(new Error(`the silent owner exited with ${code}`)));
  });
}

async function nextIncoming(count) {
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    const seen = await app.browser.execute(() => window.__incoming);
    if (seen.length >= count) return seen[count - 1];
    await new Promise((r) => setTimeout(r, 100));
  }
  return undefined;
}

async function waitFor(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

test("the selected text arrives exactly as selected", async () => {
  await own("clipboard", "on the clipboard");
  await own("primary", "  selected words\n");
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  assert.equal(await nextIncoming(1), "  selected words\n");
  const clipboard = execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" });
  assert.equal(clipboard, "on the clipboard", "the capture leaves the clipboard as it was");
});

test("with an empty selection the clipboard's text comes", async () => {
  await own("primary", "");
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  assert.equal(await nextIncoming(2), "on the clipboard");
});

test("owners that never answer hold no message, and the notice comes after the time limit", { timeout: 120000 }, async () => {
  const silent = await ownSilently("PRIMARY", "CLIPBOARD");
  const from = notifications.notices.length;
  const pressed = Date.now();
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  // A second press while the first waits is a capture of its own.
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  const sent = await inPage(
    app.browser,
    `const store = window.kavoStores.conversation;
     const started = performance.now();
     await store.getState().send("장바구니 합계를 고쳐 주세요", "me");
     const m = store.getState().messages.find((m) => m.original === "장바구니 합계를 고쳐 주세요");
     return { ms: performance.now() - started, translation: m?.translation, error: m?.error ?? null };`,
  );
  assert.ok(sent.ok, JSON.stringify(sent));
  assert.equal(sent.ok.error, null, JSON.stringify(sent.ok));
  assert.equal(sent.ok.translation, "[ko→en] 장바구니 합계를 고쳐 주세요");
  assert.ok(sent.ok.ms < 10000, `the message took ${Math.round(sent.ok.ms)} ms to come back translated`);
  assert.ok(await waitFor(() => notifications.notices.length >= from + 2, 20000),
    `a notice for each press within 20 s; ${notifications.notices.length - from} came`);
  const waited = Date.now() - pressed;
  for (const notice of notifications.notices.slice(from)) assert.deepEqual([notice.summary, notice.body], ["Kavo", "Select some text first."]);
  assert.equal((await app.browser.execute(() => window.__incoming)).length, 2, "nothing was delivered");
  console.log(`message translated in ${Math.round(sent.ok.ms)} ms, notices after ${waited} ms`);
  await endProcessTree(silent);
});

test("a clipboard manager that never answers holds neither the calls nor the window", { timeout: 120000 }, async () => {
  const silent = await ownSilently("CLIPBOARD_MANAGER");
  const result = await inPage(
    app.browser,
    `const started = performance.now();
     const copies = ["first copy", "second copy", "third copy"].map((text) =>
       window.kavoBridge.invoke("copy_text", { text }).then(() => performance.now() - started));
     const echoed = await window.kavoBridge.invoke("test_echo", { value: "small" });
     const echoMs = performance.now() - started;
     await window.kavoBridge.invoke("is_fullscreen");
     const windowMs = performance.now() - started;
     const copyMs = await Promise.all(copies);
     return { echoed, echoMs, windowMs, copyMs };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  const { echoed, echoMs, windowMs, copyMs } = result.ok;
  assert.equal(echoed, "small");
  // Each copy held the intake for the manager's ten seconds before.
  assert.ok(echoMs < 5000, `a small call behind three copies took ${Math.round(echoMs)} ms`);
  assert.ok(windowMs < 5000, `a call that needs the main loop took ${Math.round(windowMs)} ms`);
  assert.ok(Math.max(...copyMs) < 5000, `the copies took ${copyMs.map(Math.round)} ms`);
  console.log(`echo ${Math.round(echoMs)} ms, main loop ${Math.round(windowMs)} ms, copies ${copyMs.map(Math.round)} ms`);
  const clipboard = execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 10000 });
  assert.equal(clipboard, "third copy");
  await endProcessTree(silent);
});
