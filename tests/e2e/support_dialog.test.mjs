// The support dialog in the real app against the stand-in: the e-mail form
// while signed out; signed in, a message with a PNG, the reply after the next
// poll and the account menu's dot until the reply is read.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { inPage, launchApp, startStandin, withSettings } from "./harness.mjs";

const email = "mina@example.com";
const pixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

let app;
let standin;
before(async () => {
  standin = await startStandin();
  app = await launchApp({ prepare: withSettings() });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  if (app) await app.close();
  standin?.stop();
});

const $ = (selector) => app.browser.$(selector);
const dialog = () => $('[role="dialog"]');
const inDialog = (xpath) => $(`//div[@role="dialog"]${xpath}`);
const button = (name) => inDialog(`//button[normalize-space()="${name}"]`);
const accountMenu = () => $("[data-account-menu]");
const dot = () => $('[data-account-menu] [role="img"][aria-label="New reply from customer service"]');
const requests = async (path) => (await standin.get("/_test/requests")).filter((row) => row.path === path);

async function openSupport() {
  await accountMenu().waitForDisplayed({ timeout: 15000 });
  await accountMenu().click();
  const item = $('//*[@role="menuitem" and contains(., "Help & support")]');
  await item.waitForDisplayed();
  await item.click();
  await dialog().waitForDisplayed();
}

// Loads the page again; it learns of the account as it loads.
async function reloadSignedIn() {
  await app.browser.url("kavo://localhost/index.html");
  await app.browser.waitUntil(
    async () => (await inPage(app.browser, `return window.kavoStores?.app.getState().account?.email === "${email}";`)).ok,
    { timeout: 15000, timeoutMsg: "the page did not learn of the account" },
  );
}

async function closeDialog() {
  await app.browser.keys("Escape");
  await dialog().waitForExist({ reverse: true });
}

test("signed out, the e-mail form sends", async () => {
  await openSupport();
  assert.match(await dialog().getText(), /You're not signed in\. Leave your email address and we'll reply there\./);
  await inDialog('//input[@type="email"]').setValue(" walk-in@example.com ");
  await inDialog("//textarea").setValue("How do I pay?");
  await button("Send").click();
  await inDialog('//*[contains(., "Thank you. We\'ll reply to your email.")]').waitForDisplayed();
  const [sent] = await requests("/api/v1/support/signed-out");
  assert.deepEqual(
    { email: JSON.parse(sent.body).email, body: JSON.parse(sent.body).body },
    { email: "walk-in@example.com", body: "How do I pay?" },
  );
  // The log goes along unless the user switches it off.
  assert.match(JSON.parse(sent.body).appLog, /Kavo server: /);
  await button("Done").click();
  await dialog().waitForExist({ reverse: true });
});

test("signed in, a message with a PNG reaches the stand-in", async () => {
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "secret pass" });
  await inPage(app.browser, `return await window.kavoBridge.invoke("send_sign_in_code", { email: "${email}", language: "en", purpose: "SIGN_IN" });`);
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  const outcome = await inPage(app.browser, `return await window.kavoBridge.invoke("verify_sign_in_code", { email: "${email}", code: "${code}" });`);
  assert.ok(outcome.ok, JSON.stringify(outcome));
  await reloadSignedIn();

  await openSupport();
  await inDialog('//*[contains(., "No messages yet. We read every one.")]').waitForDisplayed({ timeout: 15000 });
  await app.browser.execute((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([bytes], "screen.png", { type: "image/png" }));
    const input = document.querySelector('[data-testid="support-file-input"]');
    input.files = files.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }, pixel);
  // The preview is a blob: address the page's policy lets through.
  const preview = inDialog("//li//img");
  await preview.waitForExist();
  assert.match(await preview.getAttribute("src"), /^blob:/);
  await app.browser.waitUntil(
    () => app.browser.execute(() => document.querySelector('[role="dialog"] li img')?.naturalWidth === 1),
    { timeout: 10000, timeoutMsg: "the preview did not load" },
  );
  await inDialog("//li[@data-state='uploaded']").waitForExist({ timeout: 10000 });

  await inDialog("//textarea").setValue("  The window is blank.  ");
  await button("Send").click();
  await inDialog('//*[normalize-space()="The window is blank."]').waitForDisplayed({ timeout: 10000 });
  const [upload] = await requests("/api/v1/support/pictures");
  assert.equal(upload.headers["Content-Type"] ?? upload.headers["content-type"], "image/png");
  const [message] = await requests("/api/v1/support/messages");
  const sent = JSON.parse(message.body);
  assert.equal(sent.body, "The window is blank.");
  assert.equal(sent.pictures.length, 1);
  assert.match(sent.appLog, /Kavo server: /);
  // The sent picture comes back through support_picture as a data: address.
  const shown = inDialog('//img[starts-with(@src, "data:image/png;base64,")]');
  await shown.waitForExist({ timeout: 10000 });
});

test("a reply appears after the next poll", async () => {
  await standin.post("/_test/support/reply", { email, body: "Which version do you use?" });
  await inDialog('//*[normalize-space()="Which version do you use?"]').waitForDisplayed({ timeout: 25000 });
  await closeDialog();
});

test("the account menu's dot shows an unread reply until the chat reads it", async () => {
  await standin.post("/_test/support/reply", { email, body: "Is it fixed now?" });
  // Loading the page with an account fetches the unread count.
  await reloadSignedIn();
  await dot().waitForExist({ timeout: 15000 });

  await openSupport();
  await inDialog('//*[normalize-space()="Is it fixed now?"]')
    .waitForDisplayed({ timeout: 15000 })
    .catch(async (error) => {
      throw new Error(`${error.message}\n${await dialog().getText()}`);
    });
  await dot().waitForExist({ reverse: true, timeout: 10000 });
  assert.ok((await requests("/api/v1/support/read")).length >= 1);
});
