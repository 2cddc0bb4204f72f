// The main screens in the real app against the stand-in, in one interface
// language, light and dark: each is captured into the build folder's
// "screenshots" and checked by axe-core. The app starts once per appearance
// and moves from screen to screen. A screen the interface does not have is
// skipped with a line saying so. Each language's test file calls tour().
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, startStandin } from "./harness.mjs";
import { BLOCKING, axeViolations, describeViolation } from "./accessibility.mjs";
import { copyClaudeFixture, writeCodexWaiting, writeSettings } from "./agent_sessions.mjs";
import { japaneseWordBreaks, loneLineEnds } from "./line_endings.mjs";

const APPEARANCES = [
  ["light", "Adwaita"],
  ["dark", "Adwaita:dark"],
];
// The language the user reads in; English readers of the tour read Korean.
const NATIVE = { en: "ko", ja: "ja", ko: "ko", "zh-Hans": "zh-Hans" };
const NICKNAME = { en: "Mina", ja: "美奈", ko: "민아", "zh-Hans": "米娜" };

const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let standin;
// Every violation found, by screen, written beside the pictures at the end.
const report = [];

async function present(browser, selector, timeout = 4000) {
  try {
    await browser.waitUntil(() => browser.execute((s) => document.querySelector(s) !== null, selector), { timeout, interval: 100 });
    return true;
  } catch {
    return false;
  }
}

async function gone(browser, selector) {
  await browser.waitUntil(() => browser.execute((s) => document.querySelector(s) === null, selector), {
    timeout: 10000,
    timeoutMsg: `${selector} stayed`,
  });
}

async function store(browser, name) {
  return browser.execute((n) => Boolean(window.kavoStores?.[n]), name);
}

async function run(browser, body) {
  const result = await inPage(browser, body);
  assert.ok(!("rejected" in result), `${body}\n→ ${JSON.stringify(result)}`);
  return result.ok;
}

async function signIn(browser, email) {
  const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
  await run(
    browser,
    `await window.kavoBridge.invoke("verify_sign_in_code", { email: ${JSON.stringify(email)}, code: "${code}" });
     await window.kavoStores.app.getState().refreshAccount();`,
  );
}

// As the sidebar does: the agent's tab, then the session's entry.
async function showSession(browser, agent, id) {
  await run(
    browser,
    `const store = window.kavoStores.conversation;
     if (store.getState().agent !== "${agent}") await store.getState().showAgent("${agent}");
     await store.getState().refreshSessions();
     const listed = store.getState().listed.find((l) => l.session.id === "${id}");
     if (!listed) throw new Error("not listed: " + JSON.stringify(store.getState().listed.map((l) => l.session.id)));
     await store.getState().open(listed.conversationId);`,
  );
}

export function tour(language) {
  before(async () => {
    standin = await startStandin();
  });
  after(() => {
    standin?.stop();
    const text = report.length ? report.join("\n\n") + "\n" : "no violations\n";
    writeFileSync(join(screenshots, `accessibility-${language}.txt`), text);
  });
  for (const [appearance, theme] of APPEARANCES) {
    describe(`${language}, ${appearance}`, () => {
      let app;
      let claudeId;
      let codexId;
      before(async () => {
        app = await launchApp({
          env: { GTK_THEME: theme },
          prepare: (home) => {
            writeSettings(home, {
              hasCompletedSetup: true,
              followsSessions: true,
              interfaceLanguage: language,
              nativeLanguage: NATIVE[language],
              aiLanguage: "en",
            });
            claudeId = copyClaudeFixture(home);
            codexId = writeCodexWaiting(home);
          },
        });
        await app.browser.url("kavo://localhost/index.html");
        await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), {
          timeout: 20000,
        });
      });
      after(async () => app?.close());

      test("every screen there is, captured and without serious accessibility faults", async () => {
        const { browser } = app;
        const blocking = [];
        const shown = [];
        const lone = [];
        const cut = [];

        const skip = (screen, why) => console.log(`screens: skipped ${screen} (${language}, ${appearance}): ${why}`);
        const capture = async (screen) => {
          // Fonts in, dialogs' opening animations over.
          await browser.executeAsync((done) => document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
          await sleep(400);
          await browser.saveScreenshot(join(screenshots, `${screen}-${language}-${appearance}.png`));
          shown.push(screen);
          for (const v of await axeViolations(browser)) {
            const line = describeViolation(`${screen}-${language}-${appearance}`, v);
            report.push(line);
            console.log(`screens: ${line}`);
            if (BLOCKING.has(v.impact)) blocking.push(line);
          }
          if (language === "ja" || language === "zh-Hans")
            for (const text of await loneLineEnds(browser)) lone.push(`${screen}: ${text}`);
        };

        assert.equal(
          await browser.execute(() => document.documentElement.classList.contains("dark")),
          appearance === "dark",
          "the page follows the desktop's appearance",
        );
        assert.equal(await browser.execute(() => document.documentElement.lang), language);

        // Signed out.
        await run(browser, `await window.kavoStores.conversation.getState().startNew();`);
        if (await present(browser, 'main img[src$="kavo-icon.svg"]')) {
          await capture("new-session");
          // The step cards at their own width and at a few narrower ones.
          if (language === "ja") {
            for (const width of [null, 800, 600, 480]) {
              await browser.execute((w) => (document.querySelector("main ol").style.width = w ? `${w}px` : ""), width);
              for (const text of await japaneseWordBreaks(browser, "main ol > li > p:last-child")) {
                cut.push(`new-session${width ? ` at ${width}px` : ""}: ${text}`);
                console.log(`screens: ${cut[cut.length - 1]}`);
              }
            }
            await browser.execute(() => (document.querySelector("main ol").style.width = ""));
          }
        } else skip("new-session", "the conversation view is not there");

        // Following off: the sidebar says why nothing is listed.
        await run(
          browser,
          `await window.kavoStores.app.getState().update({ followsSessions: false });
           await window.kavoStores.conversation.getState().refreshSessions();`,
        );
        if (await present(browser, "[data-sidebar] p button")) {
          await capture("sidebar-following-off");
          if (language === "ja")
            for (const text of await japaneseWordBreaks(browser, "[data-sidebar] p")) {
              cut.push(`sidebar-following-off: ${text}`);
              console.log(`screens: ${cut[cut.length - 1]}`);
            }
        } else skip("sidebar-following-off", "the sidebar lists conversations");
        await run(browser, `await window.kavoStores.app.getState().update({ followsSessions: true });`);

        await browser.execute(() => window.kavoStores.app.getState().showSettings(true));
        if (await present(browser, "[data-settings-dialog]")) {
          const tabs = await browser.execute(() => [...document.querySelectorAll("[data-tab]")].map((b) => b.dataset.tab));
          for (const tab of tabs) {
            await (await browser.$(`[data-tab="${tab}"]`)).click();
            assert.ok(await present(browser, `[data-settings-page="${tab}"]`), `the ${tab} tab shows its page`);
            await capture(tab === "account" ? "settings-account-signed-out" : `settings-${tab}`);
            if (tab === "about") {
              // The tour's build has no https update address.
              await (await browser.$("[data-update-card] button")).click();
              await browser.waitUntil(
                () => browser.execute(() => window.kavoStores.update.getState().phase.kind === "failed"),
                { timeout: 10000, timeoutMsg: "Check for updates did not answer" },
              );
              await capture("settings-about-no-updates");
            }
          }
          await browser.execute(() => window.kavoStores.app.getState().showSettings(false));
          await gone(browser, "[data-settings-dialog]");
        } else skip("settings", "the settings dialog is not there");

        const support = await store(browser, "support");
        if (support) {
          await browser.execute(() => window.kavoStores.support.getState().show(true));
          if (await present(browser, '[role="dialog"]')) await capture("support-signed-out");
          else skip("support-signed-out", "the support dialog is not there");
          await browser.execute(() => window.kavoStores.support.getState().show(false));
          await gone(browser, '[role="dialog"]');
        } else skip("support", "the support store is not there");

        // Signed in, so the stand-in translates.
        const email = `tour-${language.toLowerCase()}-${appearance}@example.com`;
        await standin.post("/_test/accounts", { email, nickname: NICKNAME[language], password: "correct horse" });
        await run(
          browser,
          `await window.kavoBridge.invoke("send_sign_in_code", { email: ${JSON.stringify(email)}, language: "${language}", purpose: "sign_in" });`,
        );
        await signIn(browser, email);

        await browser.execute(() => window.kavoStores.app.getState().showSettings(true, "account"));
        if (await present(browser, "[data-settings-dialog]")) {
          await (await browser.$('[data-tab="account"]')).click();
          assert.ok(await present(browser, "[data-nickname]", 10000), "the account card shows");
          await capture("settings-account-signed-in");
          await (await browser.$("[data-password-button]")).click();
          // The password dialog opens over the settings dialog.
          if (await present(browser, "#password-code")) {
            const codeButton = () => document.getElementById("password-code").closest("form").querySelector("button");
            await browser.execute(`(${codeButton})().click()`);
            await browser.waitUntil(() => browser.execute(`return (${codeButton})().disabled === true`), {
              timeout: 10000,
              timeoutMsg: "no countdown",
            });
            await capture("password-countdown");
            await browser.keys("Escape");
            await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('[role="dialog"]').length === 1), {
              timeout: 10000,
              timeoutMsg: "the password dialog stayed",
            });
          } else skip("password-countdown", "the password dialog did not open");
          await browser.execute(() => window.kavoStores.app.getState().showSettings(false));
          await gone(browser, "[data-settings-dialog]");
        } else skip("settings-account-signed-in", "the settings dialog is not there");

        if (support) {
          await browser.execute(() => window.kavoStores.support.getState().show(true));
          if (await present(browser, '[role="dialog"]')) await capture("support");
          else skip("support", "the support dialog is not there");
          await browser.execute(() => window.kavoStores.support.getState().show(false));
          await gone(browser, '[role="dialog"]');
        }

        await showSession(browser, "claude-code", claudeId);
        if (await present(browser, "[data-conversation-list]")) {
          // The awaited question is translated at once; give the stand-in its moment.
          await present(browser, "[data-conversation-list] [lang]", 5000);
          await sleep(1500);
          await capture("session");
          await browser.execute(() => (document.querySelector("[data-conversation-list]").scrollTop = 0));
          await capture("session-top");
          // A picture of the session, opened larger.
          if (await present(browser, "[data-session-picture]", 8000)) {
            await browser.execute(() => document.querySelector("[data-session-picture]").click());
            if (await present(browser, '[role="dialog"] img')) await capture("picture");
            else skip("picture", "the larger picture did not open");
            await browser.keys("Escape");
            await gone(browser, '[role="dialog"]');
          } else skip("picture", "the session shows no picture");
          // The copy items of the user's prompt name the languages.
          const prompt = await browser.$("[data-conversation-list] [data-anchor]");
          if (await prompt.isExisting()) {
            await prompt.click({ button: "right" });
            if (await present(browser, '[role="menu"]')) await capture("session-menu");
            else skip("session-menu", "no menu opened");
            await browser.keys("Escape");
            await gone(browser, '[role="menu"]');
          } else skip("session-menu", "the session has no prompt of the user");
        } else skip("session", "the conversation view is not there");

        await showSession(browser, "codex", codexId);
        if (await present(browser, '[data-conversation-list] [role="alert"]', 8000)) await capture("permission");
        else skip("permission", "no permission card is shown");

        // The app asks for updates over https only; the offer is put in the
        // update store as a check would.
        if (await store(browser, "update")) {
          await browser.execute(() =>
            window.kavoStores.update.setState({
              available: { version: "99.0.0", notes: "- Faster translations\n- Fixes for long sessions", mandatory: false, installable: true },
              // Not what the About tab's check of this test build left.
              phase: { kind: "idle" },
              promptOpen: true,
            }),
          );
          if (await present(browser, '[role="dialog"]')) await capture("update");
          else skip("update", "the update dialog is not there");
          await browser.execute(() => window.kavoStores.update.getState().later());
          await gone(browser, '[role="dialog"]');

          // Where the app cannot replace itself: the website, never a lock.
          await browser.execute(() =>
            window.kavoStores.update.setState({
              available: { version: "99.0.0", notes: "- Works with the new service", mandatory: true, installable: false },
              promptOpen: true,
            }),
          );
          if (await present(browser, '[role="dialog"]')) await capture("update-website");
          await browser.execute(() => window.kavoStores.update.getState().dismiss());
          await gone(browser, '[role="dialog"]');

          // Installed, but the new version did not start.
          await browser.execute(() =>
            window.kavoStores.update.setState({
              available: { version: "99.0.0", notes: "", mandatory: false, installable: true },
              phase: { kind: "restartFailed", error: { code: "update_restart", detail: null } },
              promptOpen: true,
            }),
          );
          if (await present(browser, '[role="dialog"]')) await capture("update-restart-failed");
          await browser.execute(() => window.kavoStores.update.getState().dismiss());
          await gone(browser, '[role="dialog"]');
          await browser.execute(() => window.kavoStores.update.setState({ available: null, phase: { kind: "idle" } }));
        } else skip("update", "the update store is not there");

        console.log(`screens: ${language}, ${appearance}: captured ${shown.join(", ") || "nothing"}`);
        assert.deepEqual(blocking, [], `serious or critical accessibility faults:\n${blocking.join("\n")}`);
        assert.deepEqual(lone, [], "a line holds only a paragraph's last character or two");
        assert.deepEqual(cut, [], "a Japanese line breaks inside a word");
      });
    });
  }
}
