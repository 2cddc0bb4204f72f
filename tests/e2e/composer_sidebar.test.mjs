// Around the conversation in the real app: a Korean text typed and sent is
// translated by the stand-in and copied; a pasted English reply is read as
// the AI's; the sidebar lists both agents' sessions and finds one; a narrow
// window shows the sidebar as a panel over the content.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, privateHome, startStandin } from "./harness.mjs";

const fixtures = new URL("../fixtures/", import.meta.url).pathname;
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });
const claudeId = "5b0c2f4e-9d1a-4c7e-8f21-3a6b9e0d7c11";
const codexFile = "rollout-2025-09-01T10-00-00-0199a0b1-1111-7222-8333-944445555666.jsonl";

function prepare(home) {
  const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, "settings.json"),
    JSON.stringify({ hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en", interfaceLanguage: "en", copiesTranslation: true }),
  );
  const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  mkdirSync(project, { recursive: true });
  copyFileSync(join(fixtures, "claude/conversation.jsonl"), join(project, `${claudeId}.jsonl`));
  const folder = join(home.env.CODEX_HOME, "sessions", "2025", "09", "01");
  mkdirSync(folder, { recursive: true });
  copyFileSync(join(fixtures, "codex", codexFile), join(folder, codexFile));
  copyFileSync(join(fixtures, "codex/session_index.jsonl"), join(home.env.CODEX_HOME, "session_index.jsonl"));
}

const clipboard = () => {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 2000 });
  } catch {
    return "";
  }
};

const lastMessage = (browser) =>
  browser.execute(() => {
    const messages = window.kavoStores.conversation.getState().messages;
    const m = messages[messages.length - 1];
    return m ? { role: m.role, original: m.original, translation: m.translation } : null;
  });

const listedTitles = (browser) =>
  browser.execute(() => Array.from(document.querySelectorAll("[data-sidebar] [data-conversation]")).map((li) => li.textContent.trim()));

describe("the message box and the sidebar", () => {
  let app;
  let standin;
  before(async () => {
    standin = await startStandin();
    app = await launchApp({ prepare });
    const { browser } = app;
    await browser.url("kavo://localhost/index.html");
    await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
    const email = "writer@example.com";
    await inPage(browser, `return await window.kavoBridge.invoke("send_sign_in_code", { email: "${email}", language: "en", purpose: "sign_in" });`);
    const { code } = await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(email)}`);
    const signedIn = await inPage(
      browser,
      `await window.kavoBridge.invoke("verify_sign_in_code", { email: "${email}", code: "${code}" }); await window.kavoStores.app.getState().refreshAccount(); return window.kavoStores.app.getState().serviceReady;`,
    );
    assert.deepEqual(signedIn, { ok: true });
  });
  after(async () => {
    await app?.close();
    standin?.stop();
  });

  test("a Korean text typed and sent is translated as mine and copied in English", async () => {
    const { browser } = app;
    const box = await browser.$("textarea[data-message-box]");
    await box.waitForExist({ timeout: 15000 });
    await box.click();
    await browser.keys("장바구니 합계를 고쳐 주세요".split(""));
    await browser.keys("Enter");
    // The box empties at once.
    assert.equal(await (await browser.$("textarea[data-message-box]")).getValue(), "");
    await browser.waitUntil(async () => clipboard() === "[ko→en] 장바구니 합계를 고쳐 주세요", {
      timeout: 15000,
      timeoutMsg: `the clipboard holds "${clipboard()}"`,
    });
    assert.deepEqual(await lastMessage(browser), { role: "me", original: "장바구니 합계를 고쳐 주세요", translation: "[ko→en] 장바구니 합계를 고쳐 주세요" });
  });

  test("an English reply pasted is sent as the AI's", async () => {
    const { browser } = app;
    const box = await browser.$("textarea[data-message-box]");
    await box.click();
    await browser.keys("The cart total now includes the sales tax.".split(""));
    await browser.keys("Enter");
    await browser.waitUntil(async () => (await lastMessage(browser))?.translation === "[en→ko] The cart total now includes the sales tax.", {
      timeout: 15000,
      timeoutMsg: "the reply was not translated into Korean",
    });
    assert.equal((await lastMessage(browser)).role, "ai");
    await browser.saveScreenshot(join(screenshots, "composer-sent.png"));
  });

  test("the sidebar lists both agents' sessions, the tabs switch, and search finds one", async () => {
    const { browser } = app;
    const claudeListed = async () => (await listedTitles(browser)).some((t) => /Cart fixes|Fix the cart total/.test(t));
    await browser.waitUntil(claudeListed, { timeout: 15000, timeoutMsg: "the Claude Code session is not listed" });
    await (await browser.$('[data-sidebar] [role="tab"]=Codex')).click();
    await browser.waitUntil(async () => (await listedTitles(browser)).includes("Build fix"), {
      timeout: 15000,
      timeoutMsg: "the Codex session is not listed",
    });
    const search = await browser.$('[data-sidebar] input[aria-label="Search"]');
    await search.click();
    await browser.keys("zzz".split(""));
    await browser.waitUntil(async () => (await browser.execute(() => document.querySelector("[data-sidebar]").innerText)).includes("No conversations match."));
    await browser.keys("Escape");
    await browser.keys("BUILD".split(""));
    await browser.waitUntil(async () => JSON.stringify(await listedTitles(browser)) === JSON.stringify(["Build fix"]));
    await (await browser.$('[data-sidebar] [role="tab"]=Claude')).click();
    await browser.waitUntil(async () => (await listedTitles(browser)).length === 0);
    await search.click();
    await browser.keys("Escape");
    await browser.waitUntil(claudeListed);
  });

  test("a window below 768 px shows the sidebar as a panel over the content, closed by a choice", async () => {
    const { browser } = app;
    await browser.setWindowSize(700, 640);
    await browser.waitUntil(() => browser.execute(() => window.innerWidth < 768 && document.querySelector("[data-sidebar-frame]").hasAttribute("data-overlay")), {
      timeout: 10000,
      timeoutMsg: "the sidebar did not become a panel",
    });
    const show = await browser.$('button[aria-label="Show the list of conversations"]');
    await show.click();
    const frame = await browser.$("[data-sidebar-frame]");
    await browser.waitUntil(() => browser.execute(() => getComputedStyle(document.querySelector("[data-sidebar-frame]")).visibility === "visible"));
    const width = await browser.execute(() => document.querySelector("[data-sidebar-frame]").getBoundingClientRect().width);
    assert.equal(width, 288, "18rem");
    await browser.saveScreenshot(join(screenshots, "sidebar-narrow-panel.png"));
    await (await browser.$("[data-sidebar] [data-conversation] button")).click();
    await browser.waitUntil(() => browser.execute(() => document.querySelector("[data-sidebar-frame]").getAttribute("data-open") === "false"));
    assert.ok(await frame.isExisting());
  });
});

describe("announcements", () => {
  let standin;
  let home;
  before(async () => {
    standin = await startStandin();
    await fetch(`${standin.base}/_test/announcements`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify([{ id: "maint-1", title: "Maintenance on Sunday", body: "02:00 to 03:00 UTC\nTranslation pauses.", startsAt: "2026-12-01T00:00:00.000Z" }]),
    });
    home = privateHome();
    prepare(home);
  });
  after(() => {
    standin?.stop();
    home?.remove();
  });

  const start = async () => {
    const app = await launchApp({ home });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
    return app;
  };

  test("shows an announcement, and one dismissed stays dismissed after a restart", async () => {
    let app = await start();
    try {
      const notice = await app.browser.$('[data-notices] section[aria-label="Maintenance on Sunday"]');
      await notice.waitForExist({ timeout: 15000 });
      assert.match(await notice.getText(), /02:00 to 03:00 UTC/);
      await (await notice.$('button[aria-label="Dismiss"]')).click();
      await notice.waitForExist({ reverse: true, timeout: 5000 });
    } finally {
      await app.close();
    }
    const before = (await standin.get("/_test/requests")).filter((r) => r.path.includes("announcements")).length;
    app = await start();
    try {
      // The new window asked again, and the answer stays hidden.
      await app.browser.waitUntil(
        async () => (await standin.get("/_test/requests")).filter((r) => r.path.includes("announcements")).length > before,
        { timeout: 15000, timeoutMsg: "the restarted app did not fetch the announcements" },
      );
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await app.browser.execute(() => document.querySelector("[data-notices]")), null);
    } finally {
      await app.close();
    }
  });
});
