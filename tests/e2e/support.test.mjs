// A picture uploaded as raw bytes through the real bridge reaches the service.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, inPage, startStandin } from "./harness.mjs";

let app;
let standin;
before(async () => {
  standin = await startStandin();
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  if (app) await app.close();
  standin?.stop();
});

const email = "mina@example.com";

test("sign in with the e-mailed code", async () => {
  await standin.post("/_test/accounts", { email, nickname: "Mina", password: "secret pass" });
  const sent = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("send_sign_in_code", { email: " ${email} ", language: "en", purpose: "sign_in" });`,
  );
  assert.ok(!("rejected" in sent), JSON.stringify(sent));
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  assert.match(code, /^\d+$/);
  const outcome = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("verify_sign_in_code", { email: "${email}", code: "${code}" });`,
  );
  assert.ok(outcome.ok, JSON.stringify(outcome));
  const status = await inPage(app.browser, `return await window.kavoBridge.invoke("account_status");`);
  assert.equal(status.ok.email, email);
});

test("a picture goes up as raw bytes and comes back as a data URL", async () => {
  const result = await inPage(
    app.browser,
    `
    const png = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="), c => c.charCodeAt(0));
    const uploaded = await window.kavoBridge.invoke("support_upload", png, { headers: { "x-content-type": "image/png" } });
    const picture = await window.kavoBridge.invoke("support_picture", { id: uploaded });
    return { uploaded, picture };
  `,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.equal(typeof result.ok.uploaded, "string");
  assert.ok(result.ok.picture.startsWith("data:image/png;base64,iVBORw0KGgo"), result.ok.picture.slice(0, 40));
});

test("an SVG upload is refused before it reaches the service", async () => {
  const result = await inPage(
    app.browser,
    `return await window.kavoBridge.invoke("support_upload", new TextEncoder().encode("<svg/>"), { headers: { "x-content-type": "image/svg+xml" } });`,
  );
  assert.equal(result.rejected?.code, "picture_kind", JSON.stringify(result));
});
