// A sign-in code mailed, then the window hidden and shown again, which builds
// its page anew: the form still says where the code went, counts on, and
// takes the code already mailed; no second code is asked for.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { launchApp, setValueUntilHeld, startStandin } from "./harness.mjs";
import { writeSettings } from "./agent_sessions.mjs";

const email = "mina@example.com";
const sentText = `We sent a 6-digit code to ${email}. Enter it below.`;

let app;
let standin;
before(async () => {
  standin = await startStandin();
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "secret pass" });
  app = await launchApp({
    prepare: (home) =>
      writeSettings(home, { hasCompletedSetup: true, followsSessions: false, nativeLanguage: "ko", aiLanguage: "en", interfaceLanguage: "en" }),
  });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  await app?.close();
  await standin?.stop();
});

const ready = (browser) =>
  browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), {
    timeout: 20000,
    timeoutMsg: "the page did not get ready",
  });

// The Account page of Settings, signed out: the sign-in form.
async function openAccount(browser) {
  await browser.waitUntil(() => browser.execute(() => window.kavoStores.app.getState().account === null), {
    timeout: 20000,
    timeoutMsg: "the account did not answer as signed out",
  });
  await browser.execute(() => window.kavoStores.app.getState().showSettings(true, "account"));
  await (await browser.$('input[type="email"]')).waitForDisplayed({ timeout: 15000 });
}

const codeRequests = async () =>
  (await standin.get("/_test/requests")).filter((r) => r.method === "POST" && r.path === "/api/v1/sign-in/codes").length;

test("the code already mailed is kept for its minute when the window is built again", async () => {
  let { browser } = app;
  await ready(browser);
  await openAccount(browser);
  await (await browser.$('//*[@role="tab" and normalize-space()="Email code"]')).click();
  await setValueUntilHeld(browser, await browser.$('input[type="email"]'), email, "the e-mail field");
  await (await browser.$('//button[normalize-space()="Get code"]')).click();
  await (await browser.$(`//*[normalize-space()="${sentText}"]`)).waitForDisplayed({ timeout: 15000 });
  assert.equal(await codeRequests(), 1);

  // Hidden and shown, the window and its page are built anew.
  const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 10000 }).trim();
  const windows = () => {
    try {
      return xdotool("search", "--onlyvisible", "--name", "^Kavo$").split("\n").filter(Boolean);
    } catch {
      return []; // nothing matched
    }
  };
  const [shown] = windows();
  assert.ok(shown, "the window is not found");
  const before = await browser.getWindowHandles();
  xdotool("windowfocus", "--sync", shown);
  xdotool("key", "ctrl+alt+c");
  await browser.waitUntil(async () => windows().length === 0, { timeout: 20000, timeoutMsg: "the window did not hide" });
  xdotool("key", "ctrl+alt+c");
  await browser.waitUntil(async () => windows().length === 1, { timeout: 20000, timeoutMsg: "the window did not show again" });
  const rebuilt = await browser.waitUntil(
    async () => (await browser.getWindowHandles()).find((handle) => !before.includes(handle)),
    { timeout: 20000, timeoutMsg: "the driver does not see the new window" },
  );
  await browser.switchToWindow(rebuilt);
  await ready(browser);

  await openAccount(browser);
  await (await browser.$(`//*[normalize-space()="${sentText}"]`)).waitForDisplayed({ timeout: 15000 });
  assert.equal(await (await browser.$('input[type="email"]')).getValue(), email);
  const wait = await (await browser.$('input[type="email"]')).nextElement();
  assert.match(await wait.getText(), /^\d+s$/, "the wait for another code does not go on");
  assert.equal(await wait.isEnabled(), false);

  // The code mailed before signs in at its last digit.
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  // Its last digit signs in, and the form goes: nothing to read back.
  await (await browser.$("#sign-in-code")).setValue(code);
  await browser.waitUntil(() => browser.execute(() => window.kavoStores.app.getState().account?.email ?? null).then((e) => e === email), {
    timeout: 20000,
    timeoutMsg: "the code did not sign in",
  });
  assert.equal(await codeRequests(), 1, "a second code was asked for");
});
