// The interface's root in the real app: drawn only after bootstrap, its
// language and appearance, the window's keys, log forwarding and open_url.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, inPage } from "./harness.mjs";

const APP_ID = "app.kavo.desktop";
const english = { LANGUAGE: "en", LANG: "C.UTF-8", LC_ALL: "" };

function settingsDone(home) {
  const config = join(home.env.XDG_CONFIG_HOME, APP_ID);
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "settings.json"), JSON.stringify({ hasCompletedSetup: true }));
}

// A browser of our own for https, registered in the private XDG folders: it
// writes the address it was given to a file.
function testBrowser(home) {
  const script = join(home.home, "test-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${join(home.home, "opened.txt")}"\n`);
  chmodSync(script, 0o755);
  const applications = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "kavo-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Kavo Test Browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=kavo-test-browser.desktop\n",
  );
}

async function until(read, what, limit = 10000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Reloads the page and answers once the new page has loaded.
async function reload(browser) {
  await browser.execute(() => {
    window.__before = true;
    setTimeout(() => location.reload(), 50);
  });
  await until(
    () => browser.execute(() => !window.__before && document.readyState === "complete").catch(() => false),
    "the reload",
  );
}

const rootDrawn = (browser) => browser.execute(() => document.querySelector("[data-app-root]") !== null);

describe("the root", () => {
  let app;
  before(async () => {
    app = await launchApp({
      env: english,
      prepare: (home) => {
        settingsDone(home);
        testBrowser(home);
      },
    });
    await app.browser.url("kavo://localhost/index.html");
    await until(() => rootDrawn(app.browser), "the root");
  });
  after(async () => app && (await app.close()));

  test("the page draws nothing before bootstrap answers, and the root after", async () => {
    const { browser } = app;
    await inPage(browser, `await window.kavoBridge.invoke("test_delay_call", { command: "bootstrap", ms: 2500 });`);
    await reload(browser);
    // The page's script has run and waits for its answer.
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await browser.execute(() => document.getElementById("root").childElementCount), 0);
    await until(() => rootDrawn(browser), "the root after bootstrap");
  });

  test("the language attribute follows the interface language", async () => {
    const { browser } = app;
    assert.equal(await browser.execute(() => document.documentElement.lang), "en");
    const changed = await inPage(
      browser,
      `const boot = await window.kavoBridge.invoke("bootstrap");
       const view = await window.kavoBridge.invoke("update_settings", { settings: { ...boot.settings, interfaceLanguage: "ko" } });
       return view.interfaceLanguage;`,
    );
    assert.equal(changed.ok, "ko");
    await reload(browser);
    await until(() => browser.execute(() => document.documentElement.lang === "ko"), "lang ko");
    await until(() => rootDrawn(browser), "the root");
  });

  test("Ctrl+, opens the settings place; Ctrl+Shift+N does nothing", async () => {
    const { browser } = app;
    const settingsOpen = () => browser.execute(() => document.querySelector("[data-app-root]").dataset.settingsOpen);
    assert.equal(await settingsOpen(), "false");
    await browser.execute(() => {
      window.__keys = [];
      window.addEventListener("keydown", (e) => {
        if (e.key !== "Control" && e.key !== "Shift") window.__keys.push([e.key.toLowerCase(), e.defaultPrevented]);
      });
    });
    await browser.keys(["Control", "Shift", "n"]);
    await browser.keys(["Control", ","]);
    await until(() => browser.execute(() => window.__keys.length >= 2), "both keys");
    assert.deepEqual(await browser.execute(() => window.__keys), [
      ["n", false],
      [",", true],
    ]);
    assert.equal(await settingsOpen(), "true");
  });

  test("the log the start-failure line names is written, shown from the home folder", async () => {
    const { browser, home } = app;
    assert.equal(await browser.execute(() => window.kavoLogFile), `~/.local/state/${APP_ID}/logs/kavo.log`);
    assert.ok(existsSync(join(home.env.XDG_STATE_HOME, APP_ID, "logs", "kavo.log")));
  });

  test("a console error in the page reaches kavo.log", async () => {
    const { browser, home } = app;
    const log = join(home.env.XDG_STATE_HOME, APP_ID, "logs", "kavo.log");
    const marker = `e2e console error ${Date.now()}`;
    // One forward at a time: say it again until the forward of something else has ended.
    await until(async () => {
      await browser.execute((m) => console.error(m, { code: "x" }), marker);
      await new Promise((r) => setTimeout(r, 200));
      return existsSync(log) && readFileSync(log, "utf8").includes(`${marker} {"code":"x"}`);
    }, "the marker in kavo.log");
    const line = readFileSync(log, "utf8").split("\n").find((l) => l.includes(marker));
    assert.match(line, /error/i);
    assert.match(line, /kavo_lib::commands/);
  });

  test("open_url refuses file: and javascript: and hands https to the default handler", async () => {
    const { browser, home } = app;
    const refusals = await inPage(
      browser,
      `const out = [];
       for (const url of ["file:///etc/passwd", "javascript:alert(1)"]) {
         try { await window.kavoBridge.invoke("open_url", { url }); out.push("opened"); } catch (e) { out.push(e); }
       }
       return out;`,
    );
    assert.deepEqual(refusals.ok, [
      { code: "url_refused", detail: "file" },
      { code: "url_refused", detail: "javascript" },
    ]);
    const opened = await inPage(browser, `return await window.kavoBridge.invoke("open_url", { url: "https://example.com/kavo?e2e=1" });`);
    assert.deepEqual(opened, { ok: null });
    const record = join(home.home, "opened.txt");
    await until(() => existsSync(record) && readFileSync(record, "utf8").endsWith("\n"), "the test browser's record");
    assert.equal(readFileSync(record, "utf8"), "https://example.com/kavo?e2e=1\n");
  });

  test("the web view keeps its data in the app's own folder", async () => {
    const { browser, home } = app;
    await browser.execute(() => localStorage.setItem("kavo.e2e", "kept"));
    const dir = join(home.env.XDG_DATA_HOME, APP_ID, "webkit");
    await until(() => existsSync(dir), "the webkit folder");
    assert.equal(statSync(dir).mode & 0o777, 0o700);
    assert.equal(existsSync(join(home.env.XDG_DATA_HOME, "webkitgtk")), false);
    assert.equal(existsSync(join(home.env.XDG_CACHE_HOME, "webkitgtk")), false);
  });
});

// The line shown when the program does not answer at start names the log
// the program really writes: its state folder and app id, "~" for the home.
describe("the log the start-failure line names", () => {
  let app;
  let state;
  before(async () => {
    state = mkdtempSync(join(tmpdir(), "kavo-e2e-state-"));
    app = await launchApp({ env: { ...english, XDG_STATE_HOME: state }, prepare: settingsDone });
    await app.browser.url("kavo://localhost/index.html");
    await until(() => rootDrawn(app.browser), "the root");
  });
  after(async () => {
    if (app) await app.close();
    if (state) rmSync(state, { recursive: true, force: true });
  });

  test("is the file in XDG_STATE_HOME that the program writes", async () => {
    const shown = await app.browser.execute(() => window.kavoLogFile);
    assert.equal(shown, join(state, APP_ID, "logs", "kavo.log"));
    assert.match(readFileSync(shown, "utf8"), /Kavo server: /);
  });
});

for (const [theme, dark] of [
  ["Adwaita:dark", true],
  ["Adwaita", false],
]) {
  describe(`under the GTK theme ${theme}`, () => {
    let app;
    before(async () => {
      app = await launchApp({ env: { ...english, GTK_THEME: theme }, prepare: settingsDone });
      await app.browser.url("kavo://localhost/index.html");
      await until(() => rootDrawn(app.browser), "the root");
    });
    after(async () => app && (await app.close()));

    test(`the document ${dark ? "carries" : "does not carry"} the dark class`, async () => {
      assert.equal(await app.browser.execute(() => document.documentElement.classList.contains("dark")), dark);
    });
  });
}
