// Around the conversation in the real app, with real keyboard input: a Korean
// text typed and sent is translated by the stand-in as mine and its English
// copied; an English reply pasted is read as the AI's; the sidebar lists both
// agents' sessions, its tabs switch and its search finds one; an announcement
// dismissed stays dismissed after the app starts again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, privateHome, saveScreenshot, startStandin } from "./harness.mjs";
import { claudeProject, copyClaudeFixture, writeSettings } from "./agent_sessions.mjs";

const fixtures = new URL("../fixtures/", import.meta.url).pathname;
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });
const codexFile = "rollout-2025-09-01T10-00-00-0199a0b1-1111-7222-8333-944445555666.jsonl";
const SHOP_TITLE = "Please make the cart total include the sales tax.";
const DOCS_TITLE = "Tidy the README, please.";
const email = "writer@example.com";
const password = "secret pass";

function prepare(home) {
  writeSettings(home, {
    hasCompletedSetup: true,
    followsSessions: true,
    nativeLanguage: "ko",
    aiLanguage: "en",
    interfaceLanguage: "en",
    copiesTranslation: true,
  });
  // A session a person started: the list leaves out those a program drives
  // (tests/fixtures/claude/conversation.jsonl has such a line).
  const shop = join(claudeProject(home), `${copyClaudeFixture(home)}.jsonl`);
  // A second one, in another project and newer.
  const docsId = "3f2e1d0c-5b4a-4c3d-9e8f-7a6b5c4d3e2f";
  const docs = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-docs");
  mkdirSync(docs, { recursive: true });
  const line = (type, message, uuid) =>
    JSON.stringify({ type, message, uuid, sessionId: docsId, cwd: "/home/mina/work/docs", entrypoint: "cli", isSidechain: false, timestamp: "2025-10-04T09:00:00.000Z" });
  writeFileSync(
    join(docs, `${docsId}.jsonl`),
    [line("user", { role: "user", content: DOCS_TITLE }, "u-1"), line("assistant", { role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: "Done." }] }, "a-1")].join("\n") + "\n",
  );
  utimesSync(shop, new Date("2025-10-03T10:00:00Z"), new Date("2025-10-03T10:00:00Z"));
  utimesSync(join(docs, `${docsId}.jsonl`), new Date("2025-10-04T10:00:00Z"), new Date("2025-10-04T10:00:00Z"));
  const folder = join(home.env.CODEX_HOME, "sessions", "2025", "09", "01");
  mkdirSync(folder, { recursive: true });
  copyFileSync(join(fixtures, "codex", codexFile), join(folder, codexFile));
  copyFileSync(join(fixtures, "codex/session_index.jsonl"), join(home.env.CODEX_HOME, "session_index.jsonl"));
}

// The CLIPBOARD selection of the test's display.
const clipboard = () => {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 2000, stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
};

// xclip stays behind as the selection's owner until another takes it.
const putOnClipboard = (text) => {
  const done = spawnSync("xclip", ["-i", "-selection", "clipboard"], { input: text, timeout: 5000 });
  assert.equal(done.status, 0, String(done.stderr));
};

const lastMessage = (browser) =>
  browser.execute(() => {
    const m = window.kavoStores.conversation.getState().messages.at(-1);
    return m ? { role: m.role, original: m.original, translation: m.translation, working: m.working } : null;
  });

// Until the last message is `original` and its translation has finished.
const settled = (browser, original, timeoutMsg) =>
  browser.waitUntil(
    async () => {
      const m = await lastMessage(browser);
      return m?.original === original && !m.working && m.translation !== "";
    },
    { timeout: 15000, timeoutMsg },
  );

const listedProjects = (browser) =>
  browser.execute(() => Array.from(document.querySelectorAll("[data-sidebar] section h3"), (h) => h.textContent.trim()));

const listedTitles = (browser) =>
  browser.execute(() => Array.from(document.querySelectorAll("[data-sidebar] [data-conversation]"), (li) => li.textContent.trim()));

// Each character pressed and released in turn. browser.keys() presses a whole
// sequence before it releases any, so a character that comes again (a second
// space) finds its key still down and is lost.
async function pressEach(browser, text) {
  const keys = browser.action("key");
  for (const c of text) keys.down(c).up(c);
  await keys.perform();
}

// Types `text` into `field`, which holds nothing, as key presses, and waits
// until it holds the text. On a loaded machine the driver now and then hands
// the page a key press without its character (a Hangul syllable, or a run of
// them): the page sees the key go down but no text come in, in a plain text
// box of its own as in the app's message box. Such a try is cleared and typed
// again, with a line saying what arrived.
async function type(browser, field, text) {
  for (let attempt = 1; ; attempt++) {
    await pressEach(browser, text);
    const held = await browser
      .waitUntil(async () => (await field.getValue()) === text, { timeout: 5000, interval: 100 })
      .then(() => null, async () => field.getValue());
    if (held === null) return;
    assert.ok(attempt < 3, `typed ${JSON.stringify(text)}, the field holds ${JSON.stringify(held)}`);
    console.log(`the driver lost keys: typed ${JSON.stringify(text)}, ${JSON.stringify(held)} arrived; typing again`);
    await browser.keys(["Control", "a"]);
    await browser.keys("Delete");
    await browser.waitUntil(async () => (await field.getValue()) === "", { timeout: 5000, timeoutMsg: "the field was not emptied" });
  }
}

async function signIn(browser) {
  const outcome = await inPage(
    browser,
    `await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });
     await window.kavoStores.app.getState().refreshAccount();
     return window.kavoStores.app.getState().serviceReady;`,
  );
  assert.deepEqual(outcome, { ok: true });
}

describe("the message box and the sidebar", () => {
  let app;
  let standin;
  before(async () => {
    standin = await startStandin();
    await standin.post("/_test/accounts", { email, nickname: "Mina", password });
    app = await launchApp({ prepare });
    const { browser } = app;
    await browser.url("kavo://localhost/index.html");
    await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), {
      timeoutMsg: "the page did not get ready",
    });
    await signIn(browser);
  });
  after(async () => {
    await app?.close();
    standin?.stop();
  });

  test("a Korean text typed and sent is translated as mine and copied in English", async () => {
    const { browser } = app;
    const text = "장바구니 합계를 고쳐 주세요";
    const box = await browser.$("textarea[data-message-box]");
    await box.waitForDisplayed({ timeout: 15000 });
    // Once the page has taken the followed session in: a session that takes
    // the window over would draw a new box.
    await browser.waitUntil(
      () => browser.execute(() => window.kavoStores.conversation.getState().session !== null && !window.kavoStores.conversation.getState().messages.some((m) => m.working)),
      { timeout: 15000, timeoutMsg: "the followed session did not settle" },
    );
    await box.click();
    await type(browser, box, text);
    await browser.keys("Enter");
    // The box empties at once.
    assert.equal(await box.getValue(), "");
    const english = `[ko→en] ${text}`;
    await browser.waitUntil(async () => clipboard() === english, {
      timeout: 15000,
      timeoutMsg: `the clipboard holds ${JSON.stringify(clipboard())}`,
    });
    await settled(browser, text, "the text's translation did not finish");
    assert.deepEqual(await lastMessage(browser), { role: "me", original: text, translation: english, working: false });
  });

  test("an English reply pasted is sent as the AI's and translated into Korean", async () => {
    const { browser } = app;
    const reply = "The cart total now includes the sales tax.";
    putOnClipboard(reply);
    // xclip takes the selection in a process of its own: the paste waits for it.
    await browser.waitUntil(async () => clipboard() === reply, { timeout: 10000, timeoutMsg: `the clipboard holds ${JSON.stringify(clipboard())}` });
    const box = await browser.$("textarea[data-message-box]");
    await box.click();
    await browser.keys(["Control", "v"]);
    await browser.waitUntil(async () => (await box.getValue()) === reply, {
      timeout: 20000,
      timeoutMsg: "the paste did not reach the box",
    });
    await browser.keys("Enter");
    const korean = `[en→ko] ${reply}`;
    await settled(browser, reply, "the reply was not translated into Korean");
    assert.deepEqual(await lastMessage(browser), { role: "ai", original: reply, translation: korean, working: false });
    // Only the user's own texts are copied.
    assert.equal(clipboard(), reply);
    await saveScreenshot(browser, join(screenshots, "composer-sent.png"));
  });

  test("the sidebar lists both agents' sessions, the tabs switch, and search finds one", async () => {
    const { browser } = app;
    const tab = (label) => browser.$(`//nav[@data-sidebar]//*[@role="tab" and normalize-space()="${label}"]`);
    const search = await browser.$('//nav[@data-sidebar]//input[@aria-label="Search"]');
    const shows = async (titles) => JSON.stringify(await listedTitles(browser)) === JSON.stringify(titles);
    const expect = (titles, what) => browser.waitUntil(() => shows(titles), { timeout: 15000, timeoutMsg: `${what}: ${titles}` });

    await (await tab("Claude")).click();
    await expect([DOCS_TITLE, SHOP_TITLE], "the Claude Code sessions, newest first, are not listed");
    assert.deepEqual(await listedProjects(browser), ["docs", "shop"]);
    await (await tab("Codex")).click();
    await expect(["Build fix"], "the Codex session is not listed");
    assert.equal(await (await tab("Codex")).getAttribute("aria-selected"), "true");
    await (await tab("Claude")).click();
    await expect([DOCS_TITLE, SHOP_TITLE], "the Claude tab does not bring its sessions back");

    // Trimmed and in any case, over titles and project folders.
    await search.click();
    await type(browser, search, "  SALES tax ");
    await expect([SHOP_TITLE], "the search did not find the session by its title");
    await browser.keys("Escape");
    assert.equal(await search.getValue(), "");
    await expect([DOCS_TITLE, SHOP_TITLE], "Escape did not bring the whole list back");
    await type(browser, search, "DOCS");
    await expect([DOCS_TITLE], "the search did not find the session by its project");
    // The search holds while the tabs switch.
    await (await tab("Codex")).click();
    await expect([], "the search did not hold on the other agent's list");
    assert.match(await (await browser.$("nav[data-sidebar]")).getText(), /No conversations match\./);
    await search.click();
    await browser.keys("Escape");
    await expect(["Build fix"], "Escape did not bring the Codex list back");
  });

  // Last: the window the driver started with is gone after this.
  test("what is typed and not sent stays through Ctrl+N and back, and through the window hidden and shown", async () => {
    const { browser } = app;
    const text = "아직 보내지 않은 글";
    const box = () => browser.$("textarea[data-message-box]");
    const holds = async (value, what) =>
      browser.waitUntil(async () => (await (await box()).getValue()) === value, {
        timeout: 20000,
        timeoutMsg: `${what}: the box holds ${JSON.stringify(await (await box()).getValue())}`,
      });
    const shownSession = () => browser.execute(() => window.kavoStores.conversation.getState().session?.id ?? null);

    // Back on the Claude tab, in the shop session.
    const tab = await browser.$(`//nav[@data-sidebar]//*[@role="tab" and normalize-space()="Claude"]`);
    await tab.click();
    const shop = await browser.$(`//nav[@data-sidebar]//li[@data-conversation][normalize-space()="${SHOP_TITLE}"]//button`);
    await shop.waitForDisplayed({ timeout: 15000 });
    await shop.click();
    await browser.waitUntil(async () => (await shownSession()) !== null, { timeout: 15000, timeoutMsg: "no session is shown" });
    const session = await shownSession();

    await (await box()).click();
    await type(browser, await box(), text);
    await holds(text, "typing");

    // The new-session page has a box of its own, with the same text.
    await browser.keys(["Control", "n"]);
    await browser.waitUntil(async () => (await shownSession()) === null, { timeout: 15000, timeoutMsg: "Ctrl+N did not open the new-session page" });
    await holds(text, "on the new-session page");
    await shop.click();
    await browser.waitUntil(async () => (await shownSession()) === session, { timeout: 15000, timeoutMsg: "the session did not come back" });
    await holds(text, "back in the session");

    // Hidden and shown, the window and its page are built anew.
    const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 10000 }).trim();
    const windows = () => {
      try {
        return xdotool("search", "--onlyvisible", "--name", "^Kavo$").split("\n").filter(Boolean);
      } catch {
        return []; // nothing matched
      }
    };
    const [shown] = windows();
    assert.ok(shown, "the window is not found");
    const before = await browser.getWindowHandles();
    xdotool("windowfocus", "--sync", shown);
    xdotool("key", "ctrl+alt+c");
    await browser.waitUntil(async () => windows().length === 0, { timeout: 20000, timeoutMsg: "the window did not hide" });
    xdotool("key", "ctrl+alt+c");
    await browser.waitUntil(async () => windows().length === 1, { timeout: 20000, timeoutMsg: "the window did not show again" });
    const rebuilt = await browser.waitUntil(
      async () => (await browser.getWindowHandles()).find((handle) => !before.includes(handle)),
      { timeout: 20000, timeoutMsg: "the driver does not see the new window" },
    );
    await browser.switchToWindow(rebuilt);
    await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), {
      timeout: 20000,
      timeoutMsg: "the new page did not get ready",
    });
    // The page opens the session after it is ready, with a box of its own.
    await browser.waitUntil(async () => (await shownSession()) === session, { timeout: 15000, timeoutMsg: "the session is not shown again" });
    await holds(text, "after the window was shown again");
    // The caret stands after the kept text, and it is sent as a whole.
    await browser.execute(() => document.querySelector("textarea[data-message-box]").focus());
    await pressEach(browser, " 더");
    await holds(`${text} 더`, "writing on");
    await browser.keys("Enter");
    await holds("", "after sending");
    await settled(browser, `${text} 더`, "the kept text was not sent");
  });
});

describe("announcements", () => {
  let standin;
  let home;
  before(async () => {
    standin = await startStandin();
    const res = await fetch(`${standin.base}/_test/announcements`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify([{ id: "maint-1", title: "Maintenance on Sunday", body: "02:00 to 03:00 UTC\nTranslation pauses.", startsAt: "2026-12-01T00:00:00.000Z" }]),
    });
    assert.ok(res.ok, `the stand-in took no announcements: ${res.status}`);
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
  const fetches = async () => (await standin.get("/_test/requests")).filter((r) => r.path.includes("announcements")).length;

  test("shows an announcement, and one dismissed stays dismissed after a restart", async () => {
    let app = await start();
    try {
      const notice = await app.browser.$('[data-notices] section[aria-label="Maintenance on Sunday"]');
      await notice.waitForExist({ timeout: 15000 });
      assert.match(await notice.getText(), /02:00 to 03:00 UTC\nTranslation pauses\./);
      await (await notice.$('button[aria-label="Dismiss"]')).click();
      await notice.waitForExist({ reverse: true, timeout: 20000 });
    } finally {
      await app.close();
    }
    const before = await fetches();
    app = await start();
    try {
      // The new window asked again, and the answer stays hidden.
      await app.browser.waitUntil(async () => (await fetches()) > before, {
        timeout: 15000,
        timeoutMsg: "the restarted app did not fetch the announcements",
      });
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal(await app.browser.execute(() => document.querySelector("[data-notices] section")), null);
      assert.deepEqual(await app.browser.execute(() => JSON.parse(localStorage.getItem("kavo.dismissedNotices"))), ["maint-1"]);
    } finally {
      await app.close();
    }
  });
});
