// The sidebar in the real app: a window narrower than 768 px shows it as a
// panel over the content, which a choice closes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, saveScreenshot } from "./harness.mjs";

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

describe("a narrow window", () => {
  let app;
  before(async () => {
    app = await launchApp({ prepare });
    await app.browser.url("kavo://localhost/index.html");
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
    await app.browser.waitUntil(() => app.browser.execute(() => document.querySelectorAll("[data-sidebar] [data-conversation]").length > 0), {
      timeout: 15000,
      timeoutMsg: "no session is listed",
    });
  });
  after(async () => app?.close());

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
    // The panel slides in: the picture is taken once it is in place.
    await browser.executeAsync((done) => {
      const moving = ["[data-sidebar-frame]", "[data-sidebar-backdrop]"].flatMap((s) => document.querySelector(s)?.getAnimations() ?? []);
      Promise.all(moving.map((a) => a.finished)).then(() => done(), () => done());
    });
    await saveScreenshot(browser, join(screenshots, "sidebar-narrow-panel.png"));
    await (await browser.$("[data-sidebar] [data-conversation] button")).click();
    await browser.waitUntil(() => browser.execute(() => document.querySelector("[data-sidebar-frame]").getAttribute("data-open") === "false"));
    assert.ok(await frame.isExisting());
  });
});
