// The update dialog in the real app. Running from an AppImage: a mandatory
// release offered by the stand-in over HTTPS cannot be put off, and
// installing it, signed with a key made for this run, shows the download's
// progress to the end; the new program cannot start, and the dialog says so
// and closes. Not running from an AppImage: the release is offered through
// the website and does not lock the window. In a build without an https
// update address (the test build's own): nothing is checked by itself, and
// Check for updates says that this build has no updates, logged once.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, startStandin, withSettings } from "./harness.mjs";
import { makeCertificates, makeSigningKey, publishRelease } from "./release_kit.mjs";

// The new program cannot be started, so the restart fails and the window
// stays to be read; the install itself is whole by then.
const newImage = `#!/nonexistent/kavo-e2e/interpreter\n# ${randomBytes(96 * 1024).toString("hex")}\n`;
const english = { LANGUAGE: "en", LANG: "C.UTF-8", LC_ALL: "" };

let work;
let key;
let tls;
let standin;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "kavo-e2e-update-"));
  tls = makeCertificates(join(work, "tls"));
  key = makeSigningKey(join(work, "key"));
  const releases = join(work, "releases");
  publishRelease(releases, key, { version: "9.0.0", notes: "Works with the new service.\nFaster start.", mandatory: true, appImage: newImage });
  standin = await startStandin({ tls, releasesDir: releases });
});
after(async () => {
  await standin?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

function dialogOf(app) {
  return {
    dialog: () => app.browser.$('[role="dialog"]'),
    button: (name) => app.browser.$(`//div[@role="dialog"]//button[normalize-space()="${name}" or @aria-label="${name}"]`),
  };
}

// The app with the stand-in's HTTPS listener as its update address.
function launchWithUpdates(env) {
  return launchApp({
    prepare: withSettings(),
    env: { ...english, KAVO_TEST_UPDATE_URL: standin.https, KAVO_TEST_UPDATE_PUBKEY: key.publicBase64, KAVO_CA_BUNDLE: tls.ca, ...env },
  });
}

describe("running from an AppImage", () => {
  let app;
  let appImage;
  before(async () => {
    appImage = join(work, "Kavo.AppImage");
    writeFileSync(appImage, "#!/bin/sh\necho old kavo\n");
    chmodSync(appImage, 0o755);
    app = await launchWithUpdates({ APPIMAGE: appImage });
  });
  after(async () => app && (await app.close()));

  test("a mandatory update opens by itself and cannot be closed", async () => {
    const { dialog, button } = dialogOf(app);
    await dialog().waitForDisplayed({ timeout: 30000 });
    assert.equal(await app.browser.$('[role="dialog"] h2').getText(), "Update to Kavo 9.0.0 to continue");
    assert.match(await dialog().getText(), /This version no longer works with the Kavo service\. Update to keep using the app\. You have 0\.1\.1\./);
    assert.match(await dialog().getText(), /What's new\s*Works with the new service\.\nFaster start\./);
    assert.equal(await button("Later").isExisting(), false);
    assert.equal(await button("Cancel").isExisting(), false);
    assert.equal(await button("Close").isExisting(), false);

    await app.browser.keys("Escape");
    await app.browser.action("pointer").move({ x: 4, y: 4 }).down().up().perform();
    await app.browser.pause(500);
    assert.equal(await dialog().isDisplayed(), true);
  });

  test("installing a signed release shows the download's progress to the end; a failed restart says so and lets go", async () => {
    const { dialog, button } = dialogOf(app);
    await standin.post("/_test/faults", { fault: "slow-sized", path: "/releases/", times: 1, steps: 6, dripMs: 400 });
    // Every phase the store goes through, as the dialog draws them.
    await app.browser.execute(() => {
      window.__phases = [];
      window.kavoStores.update.subscribe((state) => window.__phases.push(state.phase));
    });
    // The window's place is kept when the app ends; a restart ends it too.
    const windowState = join(app.home.env.XDG_CONFIG_HOME, "app.kavo.desktop", ".window-state.json");
    assert.equal(existsSync(windowState), false);
    await button("Update now").click();

    const alert = app.browser.$('[role="dialog"] [role="alert"]');
    await alert.waitForExist({ timeout: 60000 });
    const phases = await app.browser.execute(() => window.__phases);
    const progress = phases.filter((p) => p.kind === "installing").map((p) => p.progress);
    const percents = progress.filter((p) => p?.kind === "downloading" && p.total).map((p) => Math.round((p.received / p.total) * 100));
    assert.ok(percents.some((p) => p > 0 && p < 100), JSON.stringify(progress));
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b));
    assert.deepEqual(progress.at(-1), { kind: "installing" });
    assert.equal(phases.at(-1).kind, "restartFailed", JSON.stringify(phases.at(-1)));

    assert.equal(existsSync(windowState), true, "the restart did not keep the window's place first");

    // The verified release took the running AppImage's place.
    assert.equal(readFileSync(appImage, "utf8"), newImage);

    // Not stuck on "Installing…": the failure is shown and the dialog closes.
    assert.match(await alert.getText(), /^The update is installed, but Kavo could not restart\. Quit Kavo and open it again\./);
    assert.equal(await button("Try again").isExisting(), false);
    assert.equal(await app.browser.$('[data-testid="update-progress"]').isExisting(), false);
    await button("Close").click();
    await dialog().waitForExist({ reverse: true, timeout: 5000 });
  });
});

describe("not running from an AppImage", () => {
  let app;
  before(async () => {
    app = await launchWithUpdates({ APPIMAGE: "" });
  });
  after(async () => app && (await app.close()));

  test("a mandatory release is offered through the website and does not lock the window", async () => {
    const { dialog, button } = dialogOf(app);
    await dialog().waitForDisplayed({ timeout: 30000 });
    assert.match(await dialog().getText(), /This copy of Kavo cannot update itself\. Download the new version from the website\./);
    assert.equal(await button("Update now").isExisting(), false);
    assert.equal(await button("Open the website").isEnabled(), true);
    await app.browser.keys("Escape");
    await dialog().waitForExist({ reverse: true, timeout: 5000 });
    // Still offered, from the account menu.
    assert.equal(await app.browser.execute(() => window.kavoStores.update.getState().available?.version), "9.0.0");
  });
});

describe("in a build without an https update address", () => {
  let app;
  before(async () => {
    app = await launchApp({ prepare: withSettings(), env: english });
    await app.browser.url("kavo://localhost/index.html");
  });
  after(async () => app && (await app.close()));

  test("nothing is checked by itself; Check for updates says so, and the log says why once", async () => {
    const { browser, home } = app;
    const log = join(home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log");
    const readLog = () => (existsSync(log) ? readFileSync(log, "utf8") : "");
    await browser.waitUntil(() => browser.execute(() => window.kavoStores?.app.getState().ready), { timeout: 20000 });
    assert.equal(await browser.execute(() => window.kavoStores.app.getState().checksForUpdates), false);
    // Past the first automatic check's time.
    await browser.pause(6500);
    assert.doesNotMatch(readLog(), /update/i);

    await browser.execute(() => window.kavoStores.app.getState().showSettings(true, "about"));
    await browser.$('[data-tab="about"]').click();
    const check = browser.$('//*[@data-update-card]//button[normalize-space()="Check for updates"]');
    for (let i = 0; i < 2; i += 1) {
      await check.waitForEnabled({ timeout: 10000 });
      await check.click();
      await browser.$('//*[@data-update-card]//*[normalize-space()="Updates are not available in this build."]').waitForDisplayed({ timeout: 10000 });
    }
    await browser.waitUntil(() => readLog().includes("updates are not available in this build"), { timeout: 5000 });
    const lines = readLog().split("\n").filter((line) => /update/i.test(line));
    assert.equal(lines.length, 1, lines.join("\n"));
    assert.match(lines[0], /updates are not available in this build: the update address does not use https: http:\/\/127\.0\.0\.1:\d+\/?$/);
  });
});
