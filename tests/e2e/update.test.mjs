// The update dialog in the real app: a mandatory release offered by the
// stand-in over HTTPS cannot be put off, and installing it, signed with a key
// made for this run, shows the download's progress to the end.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, startStandin, withSettings } from "./harness.mjs";
import { makeCertificates, makeSigningKey, publishRelease } from "./release_kit.mjs";

// The new program cannot be started, so the restart fails and the window
// stays to be read; the install itself is whole by then.
const newImage = `#!/nonexistent/kavo-e2e/interpreter\n# ${randomBytes(96 * 1024).toString("hex")}\n`;

let work;
let appImage;
let standin;
let app;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "kavo-e2e-update-"));
  const tls = makeCertificates(join(work, "tls"));
  const key = makeSigningKey(join(work, "key"));
  const releases = join(work, "releases");
  publishRelease(releases, key, { version: "9.0.0", notes: "Works with the new service.\nFaster start.", mandatory: true, appImage: newImage });
  appImage = join(work, "Kavo.AppImage");
  writeFileSync(appImage, "#!/bin/sh\necho old kavo\n");
  chmodSync(appImage, 0o755);
  standin = await startStandin({ tls, releasesDir: releases });
  app = await launchApp({
    prepare: withSettings(),
    env: {
      KAVO_TEST_UPDATE_URL: standin.https,
      KAVO_TEST_UPDATE_PUBKEY: key.publicBase64,
      KAVO_CA_BUNDLE: tls.ca,
      APPIMAGE: appImage,
    },
  });
});
after(async () => {
  if (app) await app.close();
  standin?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const dialog = () => app.browser.$('[role="dialog"]');
const button = (name) => app.browser.$(`//div[@role="dialog"]//button[normalize-space()="${name}" or @aria-label="${name}"]`);

test("a mandatory update opens by itself and cannot be closed", async () => {
  await dialog().waitForDisplayed({ timeout: 30000 });
  assert.equal(await app.browser.$('[role="dialog"] h2').getText(), "Update to Kavo 9.0.0 to continue");
  assert.match(await dialog().getText(), /This version no longer works with the Kavo service\. Update to keep using the app\. You have 0\.1\.1\./);
  assert.match(await dialog().getText(), /What's new\s*Works with the new service\.\nFaster start\./);
  assert.equal(await button("Later").isExisting(), false);
  assert.equal(await button("Cancel").isExisting(), false);

  await app.browser.keys("Escape");
  await app.browser.action("pointer").move({ x: 4, y: 4 }).down().up().perform();
  await app.browser.pause(500);
  assert.equal(await dialog().isDisplayed(), true);
});

test("installing a signed release shows the download's progress to the end", async () => {
  await standin.post("/_test/faults", { fault: "slow-sized", path: "/releases/", times: 1, steps: 6, dripMs: 400 });
  await button("Update now").click();

  const line = app.browser.$('[data-testid="update-progress"] p');
  const seen = [];
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    const text = (await line.isExisting()) ? await line.getText() : null;
    if (text && text !== seen.at(-1)) seen.push(text);
    if (text?.startsWith("Installing")) break;
    const failure = app.browser.$('[role="dialog"] [role="alert"]');
    if (await failure.isExisting()) assert.fail(`${seen.join(" | ")} | ${await failure.getText()}`);
    await app.browser.pause(50);
  }
  assert.equal(seen.at(-1), "Installing… Kavo will restart by itself.", seen.join(" | "));
  const percents = seen.map((text) => text.match(/^Downloading… (\d+)%$/)?.[1]).filter(Boolean).map(Number);
  assert.ok(percents.some((p) => p > 0 && p < 100), seen.join(" | "));
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), seen.join(" | "));
  assert.equal(await app.browser.$('[role="progressbar"]').getAttribute("aria-valuenow"), "100");
  assert.equal(await button("Update now").isEnabled(), false);

  // The verified release took the running AppImage's place.
  const replaced = Date.now() + 15000;
  while (readFileSync(appImage, "utf8") !== newImage && Date.now() < replaced) await app.browser.pause(100);
  assert.equal(readFileSync(appImage, "utf8"), newImage);
});
