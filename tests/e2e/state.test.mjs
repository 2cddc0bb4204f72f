import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "./harness.mjs";

let app;
before(async () => {
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => app && (await app.close()));

const settingsFile = () => join(app.home.env.XDG_CONFIG_HOME, "app.kavo.desktop", "settings.json");

test("bootstrap answers its keys in order", async () => {
  // Key order is read in the page: the driver's own transport does not keep it.
  const result = await inPage(
    app.browser,
    `const boot = await window.kavoBridge.invoke("bootstrap"); return { keys: Object.keys(boot), boot };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.deepEqual(result.ok.keys, [
    "interfaceLanguage", "hasApiKey", "serviceReady", "settings", "languages", "models",
    "platform", "version", "devBuild", "checksForUpdates", "conversations", "openSettings", "incomingText",
  ]);
  const boot = result.ok.boot;
  assert.equal(boot.platform, "linux");
  // The test build's update address is the stand-in's plain http one.
  assert.equal(boot.checksForUpdates, false);
  assert.equal(boot.languages.length, 20);
  assert.equal(boot.settings.aiLanguage, "en");
  assert.equal(boot.openSettings, false);
  assert.equal(boot.incomingText, null);
});

test("update_settings stores the record and answers the settings view", async () => {
  // The window's first opening stores that the sidebar shows.
  assert.equal(JSON.parse(readFileSync(settingsFile(), "utf8")).showsSidebar, true);
  const result = await inPage(
    app.browser,
    `const boot = await window.kavoBridge.invoke("bootstrap");
     const settings = { ...boot.settings, interfaceLanguage: "ko", sidebarWidth: 300, hasCompletedSetup: true };
     const view = await window.kavoBridge.invoke("update_settings", { settings });
     return { keys: Object.keys(view), view };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.deepEqual(result.ok.keys, ["interfaceLanguage", "hasApiKey", "serviceReady", "settings"]);
  assert.equal(result.ok.view.interfaceLanguage, "ko");
  const stored = JSON.parse(readFileSync(settingsFile(), "utf8"));
  assert.equal(stored.sidebarWidth, 300);
  assert.equal(stored.hasCompletedSetup, true);
  assert.equal(existsSync(settingsFile() + ".tmp"), false);
});

test("a settings record of the wrong shape is refused before anything is stored", async () => {
  const before = readFileSync(settingsFile(), "utf8");
  const result = await inPage(app.browser, `return await window.kavoBridge.invoke("update_settings", { settings: 5 });`);
  assert.match(result.rejected, /^invalid args `settings` for command `update_settings`: /);
  assert.equal(readFileSync(settingsFile(), "utf8"), before);
});
