// Reading a long live session in the real app: new passages never move what
// the user reads (also once the newest pages slide, after a jump and after
// "Show earlier messages"), the keyboard scrolls the list, and a reply of
// megabytes leaves the window answering.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { claudeProject, writeSettings } from "./agent_sessions.mjs";
import { drawnWhole, frames, fromBottom, longSession, openSession, passageTop, turnLine, waitForText } from "./conversation_page.mjs";
import { launchApp } from "./harness.mjs";

const readingId = "3f5a7c9e-1b2d-4e6f-8a0b-2c4d6e8f0a1b";

// The user's language is the AI's: entries come untranslated, so the page is
// drawn whole without a translation service.
const sameLanguage = { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "en", aiLanguage: "en", interfaceLanguage: "en" };

async function openApp(groups) {
  const app = await launchApp({
    prepare: (home) => {
      writeSettings(home, sameLanguage);
      writeFileSync(join(claudeProject(home), `${readingId}.jsonl`), longSession(readingId, groups));
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)));
  await openSession(app.browser, "claude-code", readingId);
  await waitForText(app.browser, `Reply number ${groups - 1}.`);
  // The newest groups are painted first; the rest of the newest page (30 groups) right after.
  const first = `Prompt number ${Math.max(0, groups - 30)}.`;
  await app.browser.waitUntil(async () => (await passageTop(app.browser, first)) !== null, { timeout: 15000 });
  await frames(app.browser);
  app.file = join(claudeProject(app.home), `${readingId}.jsonl`);
  app.groups = groups;
  return app;
}

// The agent's session grows by a prompt and its reply; answers once both are drawn.
async function appendTurn(app) {
  const now = Date.now();
  const i = app.groups;
  appendFileSync(app.file, turnLine(readingId, i, new Date(now).toISOString()) + turnLine(readingId, i + 1, new Date(now + 1).toISOString()));
  app.groups += 2;
  await waitForText(app.browser, `Reply number ${i + 1}.`);
  await drawnWhole(app.browser);
  await frames(app.browser);
}

// A scroll the list does not make itself, as a drag of its scrollbar.
function scrollListBy(browser, delta) {
  return browser.execute((by) => {
    document.querySelector("[data-conversation-list]").scrollTop += by;
  }, delta);
}

// Jumps from the navigator's panel to the prompt with that label.
async function jumpTo(browser, label) {
  const strip = await browser.$('nav[aria-label="Jump to one of your prompts"]');
  await strip.moveTo();
  const item = await strip.$(`button=${label}`);
  await item.waitForClickable();
  await item.click();
}

// The label the navigator marks as the prompt on screen.
function activePrompt(browser) {
  return browser.execute(
    () => document.querySelector('nav[aria-label="Jump to one of your prompts"] [aria-current="location"]')?.textContent ?? null,
  );
}

// Waits until the list's scroll top holds still and satisfies `wanted`
// (given the scroll top and the distance from the bottom).
async function settledScroll(browser, wanted = () => true) {
  let last = -1;
  await browser.waitUntil(async () => {
    const [top, rest] = await browser.execute(() => {
      const list = document.querySelector("[data-conversation-list]");
      return [list.scrollTop, list.scrollHeight - list.scrollTop - list.clientHeight];
    });
    const still = top === last && wanted(top, rest);
    last = top;
    return still;
  }, { interval: 100, timeout: 6000 });
}

describe("new passages of a long session never move what the user reads", () => {
  let app;
  before(async () => {
    app = await openApp(130);
  });
  after(async () => app?.close());

  test("scrolled up by the scrollbar, the first passage of the newest page stays", async () => {
    const { browser } = app;
    // The newest page starts at group 100, a prompt; bring it 12 px below the top.
    const top = await passageTop(browser, "Prompt number 100.");
    assert.notEqual(top, null, "the newest page starts with prompt 100");
    await scrollListBy(browser, top - 12);
    await frames(browser);
    assert.equal(await passageTop(browser, "Prompt number 100."), 12);
    await appendTurn(app);
    assert.equal(await passageTop(browser, "Prompt number 100."), 12, "the prompt stays 12 px below the top");
    await appendTurn(app);
    assert.equal(await passageTop(browser, "Prompt number 100."), 12, "and again after the next turn");
  });

  test("after a jump within the page, the target stays where the jump put it", async () => {
    const { browser } = app;
    // 134 groups: the newest page starts at 104; prompt 110 is drawn.
    await jumpTo(browser, "Prompt number 110.");
    try {
      await browser.waitUntil(async () => (await passageTop(browser, "Prompt number 110.")) === 12, { timeout: 6000 });
    } catch {
      assert.fail(`the jump did not land 12 px below the top (${await passageTop(browser, "Prompt number 110.")} px)`);
    }
    await appendTurn(app);
    assert.equal(await passageTop(browser, "Prompt number 110."), 12, "the target is still there");
  });

  test("after a jump to the first passage of an earlier page, the target stays where the jump put it", async () => {
    const { browser } = app;
    // 136 groups: prompt 46 needs three pages and is the first one drawn.
    await jumpTo(browser, "Prompt number 46.");
    await browser.waitUntil(async () => (await passageTop(browser, "Prompt number 46.")) !== null, { timeout: 15000 });
    await settledScroll(browser);
    assert.equal(await passageTop(browser, "Prompt number 46."), 12, "the jump lands 12 px below the top");
    await appendTurn(app);
    assert.equal(await passageTop(browser, "Prompt number 46."), 12, "the target is still there");
  });

  test("the navigator marks the prompt jumped to, on an earlier page and within the page", async () => {
    const { browser } = app;
    // In a tall window the prompts after the target stand above the line
    // that decides the active prompt too.
    const size = await browser.getWindowSize();
    await browser.setWindowSize(size.width, 1300);
    await browser.waitUntil(() => browser.execute(() => document.querySelector("[data-conversation-list]").clientHeight > 1000), {
      timeout: 10000,
      timeoutMsg: "the window did not grow",
    });
    for (const label of ["Prompt number 20.", "Prompt number 120."]) {
      await jumpTo(browser, label);
      await browser.waitUntil(async () => (await passageTop(browser, label)) === 12, {
        timeout: 15000,
        timeoutMsg: `the jump to ${label} did not land 12 px below the top`,
      });
      await settledScroll(browser);
      await frames(browser);
      assert.equal(await activePrompt(browser), label, `the navigator marks the prompt jumped to`);
    }
    // Scrolled on by the user, the line decides again.
    await scrollListBy(browser, 400);
    await settledScroll(browser);
    await frames(browser);
    assert.notEqual(await activePrompt(browser), "Prompt number 120.", "a scroll of the user moves the mark on");
    await browser.setWindowSize(size.width, size.height);
    await frames(browser);
  });

  test("after Show earlier messages, the passage below the button stays", async () => {
    const { browser } = app;
    await browser.execute(() => (document.querySelector("[data-conversation-list]").scrollTop = 0));
    await frames(browser);
    const first = await browser.execute(() => document.querySelector("[data-conversation-list] [data-anchor]").textContent);
    const label = first.match(/Prompt number \d+\./)[0];
    const top = await passageTop(browser, label);
    await (await browser.$("button=Show earlier messages")).click();
    await browser.waitUntil(async () => (await browser.execute(() => document.querySelector("[data-conversation-list]").scrollTop)) > 0, { timeout: 15000 });
    await drawnWhole(browser);
    await frames(browser);
    assert.equal(await passageTop(browser, label), top, "the earlier page opens above");
    await appendTurn(app);
    assert.equal(await passageTop(browser, label), top, "and the next turn moves nothing");
  });

  test("back at the bottom, the list follows new passages again", async () => {
    const { browser } = app;
    await browser.execute(() => {
      const list = document.querySelector("[data-conversation-list]");
      list.scrollTop = list.scrollHeight;
    });
    await frames(browser);
    await appendTurn(app);
    assert.ok((await fromBottom(browser)) < 60, "the newest turn is in view");
  });

  test("from the bottom, a jump to a prompt of the drawn page arrives", async () => {
    const { browser } = app;
    const newest = app.groups - 2;
    for (const n of [newest - 12, newest - 20, newest - 14, newest - 24, newest - 16, newest - 18]) {
      const label = `Prompt number ${n}.`;
      await browser.execute(() => {
        const list = document.querySelector("[data-conversation-list]");
        list.scrollTop = list.scrollHeight;
      });
      await settledScroll(browser, (_top, rest) => rest < 1);
      await jumpTo(browser, label);
      await settledScroll(browser);
      const top = await passageTop(browser, label);
      assert.equal(top, 12, `the jump to ${label} lands 12 px below the top (${top} px; ${await fromBottom(browser)} px from the bottom)`);
    }
  });
});

describe("the keyboard scrolls the conversation", () => {
  let app;
  before(async () => {
    app = await openApp(40);
  });
  after(async () => app?.close());

  test("after a click on a passage, Page Up, the arrows, Home and End scroll the list", async () => {
    const { browser } = app;
    const scrollTop = () => browser.execute(() => document.querySelector("[data-conversation-list]").scrollTop);
    await (await browser.$("p=Reply number 39.")).click();
    const focused = await browser.execute(() => document.querySelector("[data-conversation-list]").contains(document.activeElement));
    assert.ok(focused, "the list holds the focus");
    const bottom = await scrollTop();
    const steps = [
      ["PageUp", (before, after) => after < before - 100],
      ["ArrowUp", (before, after) => after < before],
      ["ArrowDown", (before, after) => after > before],
      ["PageUp", (before, after) => after < before - 100],
      ["PageDown", (before, after) => after > before + 100],
      ["Home", (_before, after) => after === 0],
      ["End", (_before, after) => after >= bottom],
    ];
    for (const [key, moved] of steps) {
      const before = await scrollTop();
      await browser.keys([key]);
      // The engine animates each key's scroll; the next key waits for its end.
      try {
        await settledScroll(browser, (top) => moved(before, top));
      } catch {
        assert.fail(`${key} did not scroll the list (scroll top ${before}, then ${await scrollTop()})`);
      }
    }
  });

  const ways = [
    ["Page Up", (browser) => browser.keys(["PageUp"])],
    ["the wheel", async (browser) => browser.action("wheel").scroll({ origin: await browser.$("[data-conversation-list]"), deltaY: -300, duration: 100 }).perform()],
  ];
  for (const [way, scroll] of ways) {
    test(`a scroll by ${way} lets go of the bottom, and End takes it again`, async () => {
      const { browser } = app;
      await scroll(browser);
      await settledScroll(browser, (_top, rest) => rest > 100);
      const label = await browser.execute(() => {
        const list = document.querySelector("[data-conversation-list]");
        const top = list.getBoundingClientRect().top;
        const seen = [...list.querySelectorAll("[data-anchor]")].find((a) => a.getBoundingClientRect().top >= top);
        return seen.textContent.match(/Prompt number \d+\./)[0];
      });
      const top = await passageTop(browser, label);
      await appendTurn(app);
      assert.equal(await passageTop(browser, label), top, "the prompt in view stays");
      await browser.keys(["End"]);
      await settledScroll(browser, (_top, rest) => rest < 60);
      await appendTurn(app);
      assert.ok((await fromBottom(browser)) < 60, "the list follows its bottom again");
    });
  }
});

describe("a reply of megabytes", () => {
  let app;
  before(async () => {
    app = await openApp(4);
  });
  after(async () => app?.close());

  // Presses the pin button of the header and answers how long the window
  // took to show the change; gives up after 3 s.
  async function answerTime(browser) {
    const started = Date.now();
    const answered = (async () => {
      const pin = await browser.$('button[aria-label="Keep this window above other apps"]');
      const was = await pin.getAttribute("aria-pressed");
      await pin.click();
      await browser.waitUntil(async () => (await pin.getAttribute("aria-pressed")) !== was, { interval: 20, timeout: 3000 });
      return Date.now() - started;
    })();
    const late = new Promise((resolve) => setTimeout(() => resolve(Infinity), 3000));
    return Promise.race([answered, late]);
  }

  const cases = [
    ["1 MB on one line", "0123456789abcdef".repeat(65536)],
    ["10 MB on one line", "0123456789abcdef".repeat(655360)],
    ["10 MB of a log", Array.from({ length: 100_000 }, (_, n) => `${String(n).padStart(6, "0")} INFO worker: request served in 12 ms, nothing to report here`.padEnd(99, ".")).join("\n")],
  ];
  for (const [name, body] of cases) {
    test(`${name}: the window answers a click within a second while the reply arrives`, async () => {
      const { browser } = app;
      const head = `Here is ${name}:`;
      // How the window answers before the reply comes (the first press also
      // sets the window above others once).
      const usual = [await answerTime(browser), await answerTime(browser)];
      const i = app.groups;
      appendFileSync(app.file, turnLine(readingId, i + 1, new Date().toISOString(), `${head}\n\n${body}`));
      app.groups += 2;
      const times = [];
      let shown = false;
      // Click until the reply is on screen, and three times more.
      for (let after = 0; after < 3 && times.length < 60; ) {
        const time = await answerTime(browser);
        times.push(time);
        assert.ok(time < 1000, `a click was answered after ${time} ms (answers so far: ${times.join(", ")} ms; before the reply: ${usual.join(", ")} ms)`);
        if (!shown) shown = await browser.execute((words) => document.querySelector("[data-conversation-list]").textContent.includes(words), head);
        else after += 1;
      }
      assert.ok(shown, "the reply was drawn");
      // Shown whole where the user unfolds it, it still leaves the window answering.
      const textTop = () =>
        browser.execute((words) => {
          const list = document.querySelector("[data-conversation-list]");
          const text = [...list.querySelectorAll("div[lang]")].find((el) => el.textContent.startsWith(words));
          return Math.round(text.getBoundingClientRect().top - list.getBoundingClientRect().top);
        }, head);
      const showAll = await browser.$("button=Show all");
      await showAll.scrollIntoView({ block: "end" });
      await settledScroll(browser);
      const before = await textTop();
      // A click right after "Show all" is answered while the reply unfolds.
      const unfolding = Date.now();
      await showAll.click();
      const first = await answerTime(browser);
      const sinceShowAll = Date.now() - unfolding;
      assert.ok(sinceShowAll < 1500, `a click right after Show all was answered ${sinceShowAll} ms after it (${first} ms the click itself)`);
      await browser.waitUntil(
        () => browser.execute((end) => [...document.querySelectorAll("[data-conversation-list] [data-piece]")].pop()?.textContent.endsWith(end), body.slice(-200)),
        { timeout: 15000, timeoutMsg: "the end of the reply was not drawn" },
      );
      for (let i = 0; i < 3; i++) {
        const time = await answerTime(browser);
        assert.ok(time < 1000, `shown whole, a click was answered after ${time} ms`);
      }
      assert.equal(await textTop(), before, "the reply stays where it was unfolded");
    });
  }
});
