// The settings dialog in the real app against the stand-in service: the
// first run, signing up and in, a wrong code, recording a shortcut and
// pressing it, the interface language with the tray menu, and a rename that
// outlives a restart.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import dbus from "dbus-next";
import { launchApp, startStandin, setValueUntilHeld } from "./harness.mjs";
import { readMenu, startWatcher } from "./desktop_bus.mjs";

const APP_DIR = "app.kavo.desktop";
const EMAIL = "mina@example.com";
const PASSWORD = "correct horse";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const bus = dbus.sessionBus();
let watcher;
let standin;
let app;
let trayItem;
const kept = mkdtempSync(join(tmpdir(), "kavo-e2e-kept-"));

before(async () => {
  watcher = await startWatcher(bus);
  standin = await startStandin();
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
  trayItem = await watcher.nextItem([], 30000);
});

after(async () => {
  if (app) await app.close();
  standin?.stop();
  bus.disconnect();
  rmSync(kept, { recursive: true, force: true });
});

const $ = (selector) => app.browser.$(selector);

async function click(selector) {
  const element = await $(selector);
  await element.waitForClickable({ timeout: 15000 });
  await element.click();
}

async function type(selector, text) {
  const element = await $(selector);
  await element.waitForDisplayed({ timeout: 15000 });
  await setValueUntilHeld(app.browser, element, text, selector);
}

async function waitForText(selector, text, timeout = 15000) {
  let seen = null;
  await app.browser.waitUntil(
    async () => {
      const element = await $(selector);
      // The DOM's text: the driver's visible-text reading misses truncated spans.
      seen = (await element.isExisting()) ? await element.getProperty("textContent") : null;
      return seen !== null && seen.includes(text);
    },
    { timeout, timeoutMsg: `${selector} never read "${text}"` },
  ).catch((error) => {
    throw new Error(`${error.message}; it read ${JSON.stringify(seen)}`);
  });
}

const page = (tab) => `[data-settings-page="${tab}"]`;
const submit = `[data-settings-dialog] form button[type="submit"]`;
const button = (label) => `//div[@data-settings-dialog]//button[normalize-space()="${label}"]`;
const lastCode = async (email) => (await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`)).code;
const settingsFile = () => join(app.home.env.XDG_CONFIG_HOME, APP_DIR, "settings.json");
const storedSettings = () => JSON.parse(readFileSync(settingsFile(), "utf8"));

async function askForCode() {
  await click(`input[type="email"] + button`);
  await waitForText(`input[type="email"] + button`, "s");
}

test("the first run opens Settings at the Account tab", async () => {
  await (await $("[data-settings-dialog]")).waitForDisplayed({ timeout: 20000 });
  await (await $(page("account"))).waitForExist({ timeout: 10000 });
  await waitForText(page("account"), "Sign in to Kavo");
  assert.equal(await (await $(`[data-tab="account"]`)).getAttribute("aria-current"), "page");
});

test("a wrong code shows its text", async () => {
  await standin.post("/_test/accounts", { email: "other@example.com", nickname: "other", password: "12345678" });
  await click(`//div[@data-settings-dialog]//button[@role="tab"][normalize-space()="Email code"]`);
  await type(`input[type="email"]`, "other@example.com");
  await askForCode();
  const sent = await lastCode("other@example.com");
  const wrong = sent === "000000" ? "111111" : "000000";
  await type("#sign-in-code", wrong);
  await waitForText(`${page("account")} [role="alert"]`, "That code is not right. Check it and try again.");
  // A fresh page (the window built again): the code mailed is kept for its
  // minute, and the dialog opens by itself while the setup is not completed.
  await app.browser.refresh();
  await waitForText(page("account"), "We sent a 6-digit code to other@example.com.", 20000);
  // Its minute over, a fresh page starts anew.
  await app.browser.execute(() => {
    const kept = JSON.parse(localStorage.getItem("kavo.sentCode"));
    localStorage.setItem("kavo.sentCode", JSON.stringify({ ...kept, at: kept.at - 60_000 }));
  });
  await app.browser.refresh();
  await waitForText(page("account"), "Sign in to Kavo", 20000);
  assert.equal(await (await $(`input[type="email"]`)).getValue(), "");
});

test("signing up with an e-mailed code, signing out, and signing in with the password", async () => {
  await click(button("Sign up"));
  await type(`input[type="email"]`, EMAIL);
  await askForCode();
  await type("#sign-in-code", await lastCode(EMAIL));
  await type(`input[placeholder^="Nickname"]`, "Mina");
  await type(`input[autocomplete="new-password"]`, PASSWORD);
  await click(submit);
  await waitForText("[data-nickname]", "Mina");
  await waitForText(page("account"), EMAIL);

  await click(button("Sign out"));
  await waitForText(page("account"), "Sign in to Kavo");
  await type(`input[type="email"]`, EMAIL);
  await type(`input[autocomplete="current-password"]`, PASSWORD);
  await click(submit);
  await waitForText("[data-nickname]", "Mina");
});

test("the interface language 日本語 redraws the dialog and the tray menu", async () => {
  await click(`[data-tab="general"]`);
  // The second select is the interface language.
  const comboboxes = await app.browser.$$(`${page("general")} button[role="combobox"]`);
  await comboboxes[1].click();
  await click(`//*[@role="option"][normalize-space()="日本語"]`);
  await waitForText(`[data-tab="general"]`, "一般");
  await waitForText("[data-settings-dialog]", "表示言語");
  let labels = [];
  for (let i = 0; i < 50 && !labels.includes("設定…"); i++) {
    await sleep(200);
    labels = (await readMenu(bus, trayItem)).entries.map((entry) => entry.label);
  }
  assert.ok(labels.includes("設定…"), JSON.stringify(labels));
  assert.equal(storedSettings().interfaceLanguage, "ja");
});

test("a new nickname is there after a restart", async () => {
  await click(`[data-tab="account"]`);
  await click(`//div[@data-settings-dialog]//button[@aria-label="ニックネームを変更" or @aria-label="Change nickname"]`);
  const field = `${page("account")} form input`;
  await (await $(field)).waitForDisplayed({ timeout: 10000 });
  await (await $(field)).clearValue();
  await type(field, "  Mina K ");
  await app.browser.keys("Enter");
  await waitForText("[data-nickname]", "Mina K");

  // The same folders in a new app: the sign-in token and the settings stay.
  for (const kind of ["XDG_CONFIG_HOME", "XDG_DATA_HOME"])
    cpSync(join(app.home.env[kind], APP_DIR), join(kept, kind), { recursive: true });
  await app.close();
  app = await launchApp({
    prepare: (home) => {
      for (const kind of ["XDG_CONFIG_HOME", "XDG_DATA_HOME"])
        cpSync(join(kept, kind), join(home.env[kind], APP_DIR), { recursive: true });
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  // The dialog was never closed, so the setup is not completed: it opens by itself.
  await (await $("[data-settings-dialog]")).waitForDisplayed({ timeout: 20000 });
  await click(`[data-tab="account"]`);
  await waitForText("[data-nickname]", "Mina K");
});

function kavoWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { encoding: "utf8", timeout: 10000 })
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // nothing matched
  }
}

// Last: the window it hides is not the driver's any more.
test("a shortcut recorded in the dialog toggles the window when pressed", async () => {
  await click(`[data-tab="shortcuts"]`);
  await click(`${page("shortcuts")} button[aria-pressed]`);
  await (await $(`${page("shortcuts")} button[aria-pressed="true"]`)).waitForExist({ timeout: 10000 });
  await app.browser.action("key").down("\uE009").down("\uE00A").down("k").up("k").up("\uE00A").up("\uE009").perform();
  await waitForText(page("shortcuts"), "Ctrl");
  await app.browser.waitUntil(() => storedSettings().shortcuts.toggleWindow === "Control+Alt+KeyK", {
    timeout: 10000,
    timeoutMsg: `stored ${JSON.stringify(storedSettings().shortcuts)}`,
  });
  await sleep(1000); // the grabs are registered again on the main loop
  const before = kavoWindows().length;
  execFileSync("xdotool", ["key", "ctrl+alt+k"], { timeout: 10000 });
  let now = before;
  for (let i = 0; i < 50 && now === before; i++) {
    await sleep(100);
    now = kavoWindows().length;
  }
  assert.notEqual(now, before, "the window was toggled");
  if (now === 0) {
    execFileSync("xdotool", ["key", "ctrl+alt+k"], { timeout: 10000 });
    for (let i = 0; i < 50 && kavoWindows().length === 0; i++) await sleep(100);
    assert.equal(kavoWindows().length, 1, "and toggled back");
  }
});
