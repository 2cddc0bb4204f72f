// The tray's settings item while the page listens: "open-settings" reaches it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import dbus from "dbus-next";
import { launchApp, inPage } from "./harness.mjs";
import { clickMenuEntry, readMenu, startWatcher } from "./desktop_bus.mjs";

let bus;
let watcher;
let app;
before(async () => {
  bus = dbus.sessionBus();
  watcher = await startWatcher(bus);
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  if (app) await app.close();
  bus?.disconnect();
});

test("the settings item sends open-settings to a page that listens", async () => {
  const boot = await inPage(
    app.browser,
    `const boot = await window.kavoBridge.invoke("bootstrap");
     window.__events = 0;
     window.kavoBridge.listen("open-settings", () => window.__events++);
     return boot.openSettings;`,
  );
  assert.equal(boot.ok, false);
  const item = await watcher.nextItem([], 30000);
  const menu = await readMenu(bus, item);
  const settings = menu.entries.find((e) => e.label === "Settings…");
  assert.ok(settings, JSON.stringify(menu.entries));
  await clickMenuEntry(bus, item, menu.path, settings.id);
  let events = 0;
  for (let i = 0; i < 50 && events === 0; i++) {
    await new Promise((r) => setTimeout(r, 100));
    events = await app.browser.execute(() => window.__events);
  }
  assert.equal(events, 1);
  const again = await inPage(app.browser, `return (await window.kavoBridge.invoke("bootstrap")).openSettings;`);
  assert.equal(again.ok, false, "delivered as an event, not left in the inbox");
});
