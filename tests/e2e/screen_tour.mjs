// The main screens in the real app against the stand-in, in one interface
// language, light and dark: each is captured into the build folder's
// "screenshots" and checked by axe-core, and its lines for words broken
// inside and sentences with English in them (in the window as it opened and,
// in the light appearance, at narrower widths). The app starts once per
// appearance and moves from screen to screen. A screen the interface does not
// have is skipped with a line saying so. Each language's test file calls tour().
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, saveScreenshot, startStandin } from "./harness.mjs";
import { BLOCKING, axeViolations, describeViolation } from "./accessibility.mjs";
import { claudeProject, copyClaudeFixture, writeClaudeReply, writeCodexWaiting, writeSettings } from "./agent_sessions.mjs";
import { loneLineEnds, mixedSentences, wordBreaks } from "./line_endings.mjs";

const APPEARANCES = [
  ["light", "Adwaita"],
  ["dark", "Adwaita:dark"],
];
// The language the user reads in; English readers of the tour read Korean.
const NATIVE = { en: "ko", ja: "ja", ko: "ko", "zh-Hans": "zh-Hans" };
const NICKNAME = { en: "Mina", ja: "美奈", ko: "민아", "zh-Hans": "米娜" };
// Besides the window's own width, each screen's lines are checked at these,
// in the light appearance (the dark one lays out the same).
const NARROW_WIDTHS = [800, 600, 480];

// A reply in the reader's language with a table wider than a narrow window
// and a command longer than its line.
const TABLE_SESSION_ID = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b";
const TABLE_REPLY = {
  ja: ["変更したファイルの一覧です。", "| ファイル | 行数 | 追加 | 削除 | 内容 |", "| `src/checkout.ts` | 42 | 12 | 3 | 合計に売上税を加算 |", "| `src/cart/totals.ts` | 118 | 30 | 18 | 端数の丸めを一か所に |", "| `tests/checkout.test.ts` | 64 | 64 | 0 | 税率表のテスト |"],
  ko: ["바꾼 파일 목록입니다.", "| 파일 | 줄 수 | 추가 | 삭제 | 내용 |", "| `src/checkout.ts` | 42 | 12 | 3 | 합계에 판매세 추가 |", "| `src/cart/totals.ts` | 118 | 30 | 18 | 반올림을 한곳에서 처리 |", "| `tests/checkout.test.ts` | 64 | 64 | 0 | 세율표 테스트 |"],
  "zh-Hans": ["以下是改动的文件。", "| 文件 | 行数 | 新增 | 删除 | 内容 |", "| `src/checkout.ts` | 42 | 12 | 3 | 合计中加入销售税 |", "| `src/cart/totals.ts` | 118 | 30 | 18 | 统一处理舍入 |", "| `tests/checkout.test.ts` | 64 | 64 | 0 | 税率表的测试 |"],
};
function tableReply(native) {
  const [lead, head, ...rows] = TABLE_REPLY[native];
  const command = "npm test -- tests/checkout.test.ts --coverage --reporter=verbose --testNamePattern='sales tax is added to the cart total'";
  return [lead, "", head, "|---|---:|---:|---:|---|", ...rows, "", "```sh", command, "```"].join("\n");
}

// A reply in the reader's language whose link no app on the machine opens.
// The address is on this machine: should a browser open it after all,
// nothing leaves the machine.
const LINK_SESSION_ID = "6f7a8b9c-0d1e-4f2a-8b3c-4d5e6f7a8b9c";
const LINK_URL = "https://127.0.0.1:9/guide";
const LINK_REPLY = {
  ja: `詳しくは[手順書](${LINK_URL})を見てください。`,
  ko: `자세한 내용은 [안내서](${LINK_URL})를 참고하세요.`,
  "zh-Hans": `详情请参阅[操作手册](${LINK_URL})。`,
};

// A session whose saved conversation is damaged: its head reads, so it is
// listed, and its messages do not. Its records are a day old, so the window
// does not follow it at the start; the saved file is written just before the
// session is opened (the window would set it aside were it opened earlier).
const DAMAGED_SESSION_ID = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";
function writeDamagedRecords(home) {
  writeClaudeReply(home, DAMAGED_SESSION_ID, "Check the cart totals.", "The totals add up now.");
  const then = new Date(Date.now() - 24 * 3600_000);
  utimesSync(join(claudeProject(home), `${DAMAGED_SESSION_ID}.jsonl`), then, then);
}
function writeDamagedSaved(home) {
  const folder = join(home.env.XDG_DATA_HOME, "app.kavo.desktop", "conversations");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const saved = {
    id: `claude-code-${DAMAGED_SESSION_ID}`,
    title: "Cart totals",
    updated: new Date(Date.now() - 24 * 3600_000).toISOString(),
    messages: [{ id: "m", role: "robot", original: "x", date: "d" }],
    session: { agent: "claude-code", id: DAMAGED_SESSION_ID, title: "Cart totals" },
  };
  writeFileSync(join(folder, `claude-code-${DAMAGED_SESSION_ID}.json`), JSON.stringify(saved), { mode: 0o600 });
}

// A session whose agent was ended mid-command days ago: the command's step
// never got its result.
const UNFINISHED_SESSION_ID = "8b9c0d1e-2f3a-4b4c-9d5e-6f7a8b9c0d1e";
function writeUnfinished(home) {
  const started = Date.now() - 3 * 24 * 3600_000;
  const at = (s) => new Date(started + s * 1000).toISOString();
  const line = (type, uuid, s, message) =>
    JSON.stringify({ parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId: UNFINISHED_SESSION_ID, entrypoint: "cli", type, uuid, timestamp: at(s), message });
  const file = join(claudeProject(home), `${UNFINISHED_SESSION_ID}.jsonl`);
  writeFileSync(
    file,
    [
      line("user", "n-1", 0, { role: "user", content: "Run the whole test suite." }),
      line("assistant", "n-2", 4, { id: "msg_n-2", type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "tool_use", id: "toolu_n1", name: "Bash", input: { command: "npm test -- --runInBand" } }] }),
    ].join("\n") + "\n",
  );
  const then = new Date(started + 5000);
  utimesSync(file, then, then);
}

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

// As showSession, for a screen the tour may skip: answers whether it opened.
async function showListed(browser, agent, id) {
  const result = await inPage(
    browser,
    `const store = window.kavoStores.conversation;
     if (store.getState().agent !== "${agent}") await store.getState().showAgent("${agent}");
     await store.getState().refreshSessions();
     const listed = store.getState().listed.find((l) => l.session.id === "${id}");
     if (!listed) return false;
     await store.getState().open(listed.conversationId);
     return true;`,
  );
  return result.ok === true;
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
            writeClaudeReply(home, TABLE_SESSION_ID, "Which files changed?", tableReply(NATIVE[language]));
            writeClaudeReply(home, LINK_SESSION_ID, "Where can I ask?", LINK_REPLY[NATIVE[language]]);
            writeDamagedRecords(home);
            writeUnfinished(home);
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
        const mixed = [];
        // What else went wrong on the way, so that the tour still sees the rest.
        const wrong = [];

        const skip = (screen, why) => console.log(`screens: skipped ${screen} (${language}, ${appearance}): ${why}`);
        // The window's size as it opened, and how much wider and higher it is
        // than the page.
        const opened = await browser.getWindowSize();
        const page = await browser.execute(() => ({ width: window.innerWidth, height: window.innerHeight }));
        const frame = { width: opened.width - page.width, height: opened.height - page.height };
        const laidOut = () =>
          browser.executeAsync((done) => document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
        // The page `width` wide (the window as it opened for none), laid out.
        const atWidth = async (width) => {
          const inner = width ?? page.width;
          await browser.setWindowSize(inner + frame.width, opened.height);
          await browser.waitUntil(() => browser.execute((w) => window.innerWidth === w, inner), {
            timeout: 15000,
            interval: 50,
            timeoutMsg: `the page did not become ${inner} px wide`,
          });
          await laidOut();
        };
        const check = async (where) => {
          for (const text of await wordBreaks(browser)) {
            cut.push(`${where}: ${text}`);
            console.log(`screens: word broken on ${where}: ${text}`);
          }
          for (const text of await mixedSentences(browser, language)) {
            mixed.push(`${where}: ${text}`);
            console.log(`screens: mixed languages on ${where}: ${text}`);
          }
        };

        const started = Date.now();
        const capture = async (screen, { narrow = true } = {}) => {
          // Where the tour is, should it run out of time.
          console.log(`screens: ${screen} (${language}, ${appearance}) at ${((Date.now() - started) / 1000).toFixed(1)} s`);
          // Fonts in, dialogs' opening animations over.
          await laidOut();
          await sleep(400);
          await saveScreenshot(browser, join(screenshots, `${screen}-${language}-${appearance}.png`));
          shown.push(screen);
          for (const v of await axeViolations(browser)) {
            const line = describeViolation(`${screen}-${language}-${appearance}`, v);
            report.push(line);
            console.log(`screens: ${line}`);
            if (BLOCKING.has(v.impact)) blocking.push(line);
          }
          if (language === "ja" || language === "zh-Hans")
            for (const text of await loneLineEnds(browser)) lone.push(`${screen}: ${text}`);
          await check(screen);
          if (narrow && appearance === "light") {
            for (const width of NARROW_WIDTHS) {
              await atWidth(width);
              await check(`${screen} at ${width}px`);
            }
            await atWidth(null);
          }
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
          // The step cards, three to a row, at a few narrower widths.
          for (const width of [800, 600, 480]) {
            await browser.execute((w) => (document.querySelector("main ol").style.width = `${w}px`), width);
            await laidOut();
            await check(`new-session's steps at ${width}px`);
          }
          await browser.execute(() => (document.querySelector("main ol").style.width = ""));
        } else skip("new-session", "the conversation view is not there");

        // No Codex session yet: the first screen of anyone who has none.
        await run(browser, `await window.kavoStores.conversation.getState().showAgent("codex");`);
        if (await present(browser, "[data-sidebar] p")) await capture("sidebar-empty");
        else skip("sidebar-empty", "the sidebar lists conversations");
        codexId = writeCodexWaiting(app.home);
        await run(
          browser,
          `const store = window.kavoStores.conversation;
           await store.getState().refreshSessions();
           await store.getState().showAgent("claude-code");
           await store.getState().startNew();`,
        );

        // Following off: the sidebar says why nothing is listed.
        await run(
          browser,
          `await window.kavoStores.app.getState().update({ followsSessions: false });
           await window.kavoStores.conversation.getState().refreshSessions();`,
        );
        if (await present(browser, "[data-sidebar] p button")) await capture("sidebar-following-off");
        else skip("sidebar-following-off", "the sidebar lists conversations");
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

          // Settings closed and opened again within the minute: the code sent
          // still counts down, and can still be typed in.
          await browser.execute(() => window.kavoStores.app.getState().showSettings(true, "account"));
          assert.ok(await present(browser, "[data-password-button]", 10000), "the account card shows again");
          await (await browser.$("[data-password-button]")).click();
          assert.ok(await present(browser, "#password-code"), "the password dialog opens again");
          const again = await browser.execute(() => {
            const button = document.getElementById("password-code").closest("form").querySelector("button");
            return { disabled: button.disabled, label: button.textContent };
          });
          if (!(again.disabled && /\d/.test(again.label))) wrong.push(`the countdown did not go on: ${JSON.stringify(again)}`);
          await browser.keys("Escape");
          await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('[role="dialog"]').length === 1), {
            timeout: 10000,
            timeoutMsg: "the password dialog stayed",
          });
          await browser.execute(() => window.kavoStores.app.getState().showSettings(false));
          await gone(browser, "[data-settings-dialog]");
        } else skip("settings-account-signed-in", "the settings dialog is not there");

        // The service out of reach while a sign-in is saved, as at a start:
        // the account is not known yet and its look fails.
        await standin.post("/_test/faults", { fault: "close-mid", path: "/api/v1/account", times: 50 });
        await run(
          browser,
          `window.kavoStores.app.setState({ account: undefined });
           await window.kavoStores.app.getState().refreshAccount();`,
        );
        if (await present(browser, '[data-service-banner="unreachable"]', 10000)) {
          await capture("service-unreachable");
          await (await browser.$("[data-account-menu]")).click();
          if (await present(browser, '[role="menu"]')) await capture("account-menu-unreachable");
          else skip("account-menu-unreachable", "the account menu did not open");
          await browser.keys("Escape");
          await gone(browser, '[role="menu"]');
          await browser.execute(() => window.kavoStores.app.getState().showSettings(true, "account"));
          if (await present(browser, "[data-account-unreachable]", 10000)) await capture("settings-account-unreachable");
          else skip("settings-account-unreachable", "the Account page does not say the service is out of reach");
          await browser.execute(() => window.kavoStores.app.getState().showSettings(false));
          await gone(browser, "[data-settings-dialog]");
        } else skip("service-unreachable", "no banner says the service is out of reach");
        await fetch(`${standin.base}/_test/faults`, { method: "DELETE" });
        await run(browser, `await window.kavoStores.app.getState().refreshAccount();`);
        assert.ok(await browser.execute(() => Boolean(window.kavoStores.app.getState().account)), "signed in again");

        if (support) {
          await browser.execute(() => window.kavoStores.support.getState().show(true));
          if (await present(browser, '[role="dialog"]')) {
            await capture("support");
            // The service goes away while the chat is open: its next read
            // (within 20 s) finds it out of reach.
            await standin.post("/_test/faults", { fault: "close-mid", path: "/api/v1/support", times: 1000 });
            if (await present(browser, "[role=dialog] [data-support-unreachable]", 30000)) {
              await capture("support-chat-unreachable");
              await fetch(`${standin.base}/_test/faults`, { method: "DELETE" });
              // Back as soon as the service answers, well before the next 20 s read.
              const answered = Date.now();
              if (await present(browser, '[role="dialog"] textarea', 10000))
                console.log(`screens: the support chat came back ${Date.now() - answered} ms after the service answered again`);
              else wrong.push("the support chat did not come back once the service answered");
            } else skip("support-chat-unreachable", "the chat did not say the service is out of reach");
            await fetch(`${standin.base}/_test/faults`, { method: "DELETE" });
          } else skip("support", "the support dialog is not there");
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

        // A reply in the reader's language with a wide table and a long command.
        await showSession(browser, "claude-code", TABLE_SESSION_ID);
        if (await present(browser, "[data-conversation-list] table", 8000)) {
          await capture("session-table");
          await atWidth(480);
          await saveScreenshot(browser, join(screenshots, `session-table-480-${language}-${appearance}.png`));
          await atWidth(null);
        } else skip("session-table", "the reply shows no table");

        // A link in a reply that no app on this machine opens.
        if (!(await showListed(browser, "claude-code", LINK_SESSION_ID))) skip("session-link-failed", "the session is not listed");
        else if (await present(browser, `[data-conversation-list] a[href="${LINK_URL}"]`, 8000)) {
          await browser.execute((url) => document.querySelector(`[data-conversation-list] a[href="${url}"]`).click(), LINK_URL);
          if (await present(browser, '[data-conversation-list] [role="alert"]', 10000)) {
            await capture("session-link-failed");
            // Said beside the sentence that holds the link, not inside it.
            const inside = await browser.execute((url) => {
              const alert = document.querySelector('[data-conversation-list] [role="alert"]');
              const paragraph = document.querySelector(`[data-conversation-list] a[href="${url}"]`).closest("p");
              return paragraph !== null && paragraph.contains(alert) ? paragraph.textContent : null;
            }, LINK_URL);
            if (inside !== null) wrong.push(`the link's failure is put inside its sentence: ${inside}`);
          } else skip("session-link-failed", "an app opened the address, or nothing said it could not");
        } else skip("session-link-failed", "the reply shows no link");

        // A saved conversation that cannot be read: the session opens from
        // its records and says so.
        writeDamagedSaved(app.home);
        if (!(await showListed(browser, "claude-code", DAMAGED_SESSION_ID))) skip("session-damaged", "the session is not listed");
        else if (await present(browser, "[data-open-failure]", 8000)) await capture("session-damaged");
        else skip("session-damaged", "nothing says the saved conversation is damaged");

        // A step left without its result days ago.
        if (!(await showListed(browser, "claude-code", UNFINISHED_SESSION_ID))) skip("session-step-unfinished", "the session is not listed");
        else if (await present(browser, "[data-conversation-list] [data-step-line]", 8000)) await capture("session-step-unfinished");
        else skip("session-step-unfinished", "the step is not shown");

        await showSession(browser, "codex", codexId);
        if (await present(browser, '[data-conversation-list] [role="alert"]', 8000)) await capture("permission");
        else skip("permission", "no permission card is shown");

        // A narrow window: the sidebar is a panel over the page, which Escape
        // closes, handing the focus back to the button that opened it.
        await atWidth(600);
        const opener = await browser.$("[data-header] button");
        await opener.click();
        await browser.waitUntil(
          () => browser.execute(() => getComputedStyle(document.querySelector("[data-sidebar-frame]")).visibility === "visible"),
          { timeout: 10000, timeoutMsg: "the sidebar panel did not open" },
        );
        await browser.executeAsync((done) => {
          const moving = ["[data-sidebar-frame]", "[data-sidebar-backdrop]"].flatMap((s) => document.querySelector(s)?.getAnimations() ?? []);
          Promise.all(moving.map((a) => a.finished)).then(() => done(), () => done());
        });
        await capture("sidebar-panel", { narrow: false });
        await browser.keys("Escape");
        const closed = await browser
          .waitUntil(() => browser.execute(() => document.querySelector("[data-sidebar-frame]").getAttribute("data-open") === "false"), {
            timeout: 5000,
          })
          .catch(() => false);
        if (!closed) {
          wrong.push("Escape did not close the sidebar panel");
          await browser.execute(() => document.querySelector("[data-sidebar-backdrop]")?.click());
        } else if (!(await browser.execute(() => document.activeElement === document.querySelector("[data-header] button"))))
          wrong.push("the focus did not go back to the button that opened the sidebar panel");
        await atWidth(null);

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
        assert.deepEqual(cut, [], "a line breaks inside a word");
        assert.deepEqual(mixed, [], "a sentence mixes English into the interface's language");
        assert.deepEqual(wrong, [], "what else went wrong");
      });
    });
  }
}
