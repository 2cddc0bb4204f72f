// A saved sign-in with no service answering at the build's address (an
// installed copy whose stand-in nobody started): the window says the service
// is out of reach, never "Not signed in", Help & support too, which keeps the
// count of unread replies; once the service answers, "Try again" shows what
// it says.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, startStandin, withSettings } from "./harness.mjs";

let app;
let standin;
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });
const appearance = process.env.GTK_THEME?.endsWith(":dark") ? "dark" : "light";

// The driver's screenshot waits for the page's next frame, which a page at
// rest (no caret, nothing moving) never draws: a pixel that no one sees
// changes until the picture is taken.
async function screenshot(browser, name) {
  await browser.execute(() => {
    const pixel = document.createElement("div");
    pixel.id = "kavo-test-frames";
    pixel.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
    document.body.append(pixel);
    let odd = false;
    window.__kavoFrames = setInterval(() => (pixel.style.background = (odd = !odd) ? "rgba(0,0,0,0.004)" : "transparent"), 50);
  });
  try {
    await browser.saveScreenshot(join(screenshots, name));
  } finally {
    await browser.execute(() => {
      clearInterval(window.__kavoFrames);
      document.getElementById("kavo-test-frames")?.remove();
    });
  }
}

before(async () => {
  app = await launchApp({
    prepare: (home) => {
      withSettings()(home);
      const data = join(home.env.XDG_DATA_HOME, "app.kavo.desktop");
      mkdirSync(data, { recursive: true, mode: 0o700 });
      writeFileSync(join(data, "sign-in-token"), "a-token-saved-earlier", { mode: 0o600 });
    },
  });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  await app?.close();
  await standin?.stop();
});

const accountMenu = () => app.browser.execute(() => document.querySelector("[data-account-menu]")?.textContent ?? "");
async function waitForMenu(text) {
  let seen = "";
  await app.browser
    .waitUntil(async () => (seen = await accountMenu()).includes(text), { timeout: 30000 })
    .catch(() => assert.fail(`the sidebar's foot does not read "${text}" but "${seen}"`));
}
const banner = () =>
  app.browser.execute(() => {
    const node = document.querySelector("[data-service-banner]");
    return node ? { kind: node.getAttribute("data-service-banner"), text: node.textContent } : null;
  });

test("the service out of reach reads as such, not as signed out", async () => {
  await waitForMenu("Kavo can't be reached");
  assert.doesNotMatch(await accountMenu(), /Not signed in|Sign in or sign up/);
  const shown = await banner();
  assert.equal(shown?.kind, "unreachable", JSON.stringify(shown));
  // The connection's own words ("Failed to connect to 127.0.0.1 port …") are the log's.
  assert.equal(shown.text, "Could not reach Kavo. Check your network or proxy settings.Try again");
  const log = readFileSync(join(app.home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log"), "utf8");
  assert.match(log, /server: account \[[^\]]+\] could not reach the server: \S/);
});

test("Try again that fails again at once shows that it tried", async () => {
  // What the button went through, seen from the page as it happens.
  await app.browser.execute(() => {
    window.retrySeen = [];
    const button = document.querySelector("[data-service-banner] button");
    new MutationObserver(() => window.retrySeen.push(button.getAttribute("aria-busy") ?? "idle")).observe(button, { attributes: true });
  });
  await (await app.browser.$("[data-service-banner] button")).click();
  await app.browser.waitUntil(() => app.browser.execute(() => window.retrySeen.includes("true") && window.retrySeen.at(-1) === "idle"), {
    timeout: 15000,
    timeoutMsg: "Try again did not show that it tried, and end",
  });
  assert.equal((await banner())?.kind, "unreachable");
});

test("Help & support says the service is out of reach and keeps the unread count", async () => {
  const { browser } = app;
  await browser.execute(() => window.kavoStores.support.getState().setUnread(2));
  // As when the window gains the focus.
  await browser.execute(() => window.kavoStores.support.getState().refreshUnread());
  await (await browser.$("[data-account-menu]")).click();
  await (await browser.$('//*[@role="menuitem"][starts-with(normalize-space(), "Help & support")]')).click();
  const dialog = await browser.$('[role="dialog"]');
  await dialog.waitForDisplayed({ timeout: 15000 });
  try {
    await (await browser.$("[data-support-unreachable]")).waitForDisplayed({ timeout: 15000 });
    const text = await dialog.getText();
    assert.match(text, /Customer service can't be reached right now\. Try again later\./);
    // Said once.
    assert.doesNotMatch(text, /Could not reach Kavo/);
    assert.doesNotMatch(text, /You're not signed in/);
    assert.equal(await browser.$$('input[type="email"]').length, 0);
    assert.equal(await browser.execute(() => window.kavoStores.support.getState().unread), 2);
    for (const language of ["en", "ja", "ko", "zh-Hans"]) {
      await browser.execute((l) => window.kavoStores.app.getState().update({ interfaceLanguage: l }), language);
      await browser.waitUntil(() => browser.execute((l) => document.documentElement.lang === l, language), { timeout: 10000 });
      await screenshot(browser, `support-unreachable-${language}-${appearance}.png`);
    }
  } finally {
    await browser.execute(() => window.kavoStores.app.getState().update({ interfaceLanguage: "en" }));
    await browser.keys("Escape");
    await dialog.waitForDisplayed({ reverse: true, timeout: 15000 });
  }
});

test("Try again asks the service once it answers", async () => {
  standin = await startStandin();
  await (await app.browser.$('[data-service-banner] button')).click();
  // The stand-in knows no such token: now the service itself says signed out.
  await waitForMenu("Not signed in");
  assert.equal((await banner())?.kind, "signIn");
});
