// A narrow window (480 px, and the widths a table is read at) in the real
// app, measured where jsdom cannot lay out: nothing the user must read is cut
// or overflows, code in a table's cells keeps to one line while its prose
// keeps a readable width and the table scrolls, and a lone step's line lines
// up with its neighbours. Each case leaves a screenshot in the build folder's
// "screenshots".
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { copyClaudeFixture, openSession, writeClaudeReply, writeCodexWaiting, writeSettings, CODEX_WAITING_ID, claudeProject } from "./agent_sessions.mjs";
import { launchApp, inPage, saveScreenshot } from "./harness.mjs";

const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });

const TABLES = {
  ja: ["5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a01", "変更したファイルの一覧です。", "| ファイル | 行数 | 追加 | 削除 | 内容 |", "| `src/checkout.ts` | 42 | 12 | 3 | 合計に売上税を加算 |", "| `src/cart/totals.ts` | 118 | 30 | 18 | 端数の丸めを一か所に |", "| `tests/checkout.test.ts` | 64 | 64 | 0 | 税率表のテスト |"],
  "zh-Hans": ["5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a02", "以下是改动的文件。", "| 文件 | 行数 | 新增 | 删除 | 内容 |", "| `src/checkout.ts` | 42 | 12 | 3 | 合计中加入销售税 |", "| `src/cart/totals.ts` | 118 | 30 | 18 | 统一处理舍入 |", "| `tests/checkout.test.ts` | 64 | 64 | 0 | 税率表的测试 |"],
};

// A Claude Code session whose steps are a described command that exited with
// its own code, a lone read, another described command, and a run of two.
const STEPS_ID = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a03";
function writeSteps(home) {
  let n = 0;
  const line = (type, message) =>
    JSON.stringify({ parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId: STEPS_ID, entrypoint: "cli", type, uuid: `s-${++n}`, timestamp: new Date(Date.UTC(2025, 9, 2, 10, 0, n)).toISOString(), message });
  const use = (id, name, input) => line("assistant", { id: `msg_${id}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "tool_use", id, name, input }] });
  const result = (id, content, is_error = false) => line("user", { role: "user", content: [{ type: "tool_result", tool_use_id: id, content, is_error }] });
  const lines = [
    line("user", { role: "user", content: "Check the cart." }),
    use("t1", "Bash", { command: "npm test -- cart", description: "Run the cart tests" }),
    result("t1", "Exit code 1\n2 failing", true),
    use("t2", "Read", { file_path: "/home/mina/work/shop/src/cart.ts" }),
    result("t2", "export function total() {}"),
    use("t3", "Bash", { command: "npm run build", description: "Build the shop" }),
    result("t3", "built"),
    use("t4", "Bash", { command: "git status --short" }),
    result("t4", " M src/cart.ts"),
    use("t5", "Grep", { pattern: "TAX_RATE" }),
    result("t5", "src/cart.ts"),
    line("assistant", { id: "msg_end", type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: "All good." }], stop_reason: "end_turn" }),
  ];
  writeFileSync(join(claudeProject(home), `${STEPS_ID}.jsonl`), lines.join("\n") + "\n");
}

const laidOut = (browser) =>
  browser.executeAsync((done) => document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

describe("a narrow window", () => {
  let app;
  let frame;
  let claudeId;
  before(async () => {
    app = await launchApp({
      prepare: (home) => {
        // The user reads what the agent writes: nothing waits for a translation.
        writeSettings(home, { hasCompletedSetup: true, followsSessions: true, interfaceLanguage: "en", nativeLanguage: "ja", aiLanguage: "ja" });
        claudeId = copyClaudeFixture(home);
        for (const [id, lead, head, ...rows] of Object.values(TABLES))
          writeClaudeReply(home, id, "Which files changed?", [lead, "", head, "|---|---:|---:|---:|---|", ...rows].join("\n"));
        writeSteps(home);
        writeCodexWaiting(home);
      },
    });
    const { browser } = app;
    await browser.url("kavo://localhost/index.html");
    await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 20000 });
    const opened = await browser.getWindowSize();
    const inner = await browser.execute(() => window.innerWidth);
    frame = { width: opened.width - inner, height: opened.height };
  });
  after(async () => app?.close());

  const atWidth = async (width) => {
    const { browser } = app;
    await browser.setWindowSize(width + frame.width, frame.height);
    await browser.waitUntil(() => browser.execute((w) => window.innerWidth === w, width), {
      timeout: 15000,
      interval: 50,
      timeoutMsg: `the page did not become ${width} px wide`,
    });
    await laidOut(browser);
  };
  const language = async (interfaceLanguage, more = {}) => {
    const { browser } = app;
    await inPage(browser, `await window.kavoStores.app.getState().update(${JSON.stringify({ interfaceLanguage, ...more })});`);
    await browser.waitUntil(() => browser.execute((l) => document.documentElement.lang === l, interfaceLanguage), { timeout: 10000 });
    await laidOut(browser);
  };
  const present = (selector) =>
    app.browser.waitUntil(() => app.browser.execute((s) => document.querySelector(s) !== null, selector), {
      timeout: 15000,
      timeoutMsg: `${selector} is not there`,
    });

  test("the approval card's title is whole", async () => {
    const { browser } = app;
    await openSession(browser, "codex", CODEX_WAITING_ID);
    await present('[data-conversation-list] [role="alert"] header');
    await atWidth(480);
    const cut = [];
    for (const ui of ["en", "ja", "ko", "zh-Hans"]) {
      await language(ui);
      const title = await browser.execute(() => {
        const header = document.querySelector('[data-conversation-list] [role="alert"] header');
        const spans = [...header.querySelectorAll("span")];
        return spans.map((s) => ({ text: s.textContent, cut: s.scrollWidth > s.clientWidth + 1, right: s.getBoundingClientRect().right, edge: header.getBoundingClientRect().right + 1 }));
      });
      for (const span of title) if (span.cut || span.right > span.edge) cut.push(`${ui}: ${span.text}`);
      await saveScreenshot(browser, join(screenshots, `narrow-permission-480-${ui}.png`));
    }
    await language("en");
    await atWidth(1000);
    assert.deepEqual(cut, [], "cut at 480 px");
  });

  test("the own-answer box shows its whole placeholder and no part of a line more", async () => {
    const { browser } = app;
    await openSession(browser, "claude-code", claudeId);
    await present('[data-conversation-list] textarea[lang]');
    const wrong = [];
    for (const width of [480, 600]) {
      await atWidth(width);
      for (const ui of ["en", "ja", "ko", "zh-Hans"]) {
        await language(ui);
        const box = await browser.execute(() => {
          const area = document.querySelector("[data-conversation-list] textarea[lang]");
          area.scrollIntoView({ block: "center" });
          const style = getComputedStyle(area);
          // The placeholder laid out as the box lays out its text.
          const probe = document.createElement("div");
          for (const p of ["font", "lineHeight", "padding", "borderWidth", "borderStyle", "boxSizing", "letterSpacing", "wordBreak", "overflowWrap", "lineBreak"]) probe.style[p] = style[p];
          probe.style.width = `${area.getBoundingClientRect().width}px`;
          probe.style.whiteSpace = "pre-wrap";
          probe.lang = area.lang;
          probe.textContent = area.placeholder;
          area.parentElement.appendChild(probe);
          const wanted = probe.getBoundingClientRect().height;
          probe.remove();
          return { height: area.getBoundingClientRect().height, wanted, line: parseFloat(style.lineHeight), placeholder: area.placeholder };
        });
        if (Math.abs(box.height - box.wanted) > 2) wrong.push(`${ui} at ${width}px: ${box.height} px high for a placeholder of ${box.wanted} px (${box.placeholder})`);
        if (ui === "en" || ui === "ja") await saveScreenshot(browser, join(screenshots, `narrow-own-answer-${width}-${ui}.png`));
      }
    }
    await language("en");
    await atWidth(1000);
    assert.deepEqual(wrong, []);
  });

  test("a lone read step's line has its icon and lines up with its neighbours", async () => {
    const { browser } = app;
    await openSession(browser, "claude-code", STEPS_ID);
    await present("[data-conversation-list] [data-step-line]");
    await atWidth(480);
    const lines = await browser.execute(() =>
      [...document.querySelectorAll("[data-conversation-list] [data-step-line]")].map((line) => ({
        text: line.textContent,
        left: Math.round(line.getBoundingClientRect().left),
        textLeft: Math.round(line.querySelector("span").getBoundingClientRect().left),
        icon: line.firstElementChild?.tagName.toLowerCase() === "svg",
      })),
    );
    await saveScreenshot(browser, join(screenshots, "narrow-steps-480.png"));
    await atWidth(1000);
    assert.equal(lines.length, 4, JSON.stringify(lines));
    assert.deepEqual(lines.map((l) => l.icon), [true, true, true, true], JSON.stringify(lines));
    assert.equal(new Set(lines.map((l) => l.left)).size, 1, JSON.stringify(lines));
    assert.equal(new Set(lines.map((l) => l.textLeft)).size, 1, JSON.stringify(lines));
  });

  test("Settings' tabs fit beside the close button, in every language", async () => {
    const { browser } = app;
    await atWidth(480);
    const wrong = [];
    for (const ui of ["en", "ja", "ko", "zh-Hans"]) {
      await language(ui);
      await browser.execute(() => window.kavoStores.app.getState().showSettings(true));
      await present("[data-settings-dialog] nav [data-tab]");
      await laidOut(browser);
      const strip = await browser.execute(() => {
        const dialog = document.querySelector("[data-settings-dialog]");
        const nav = dialog.querySelector("nav");
        const tabs = [...nav.querySelectorAll("[data-tab]")].map((t) => t.getBoundingClientRect());
        const close = [...dialog.querySelectorAll("button")].find((b) => !nav.contains(b) && b.getBoundingClientRect().top < nav.getBoundingClientRect().bottom);
        const closeLeft = close ? close.getBoundingClientRect().left : Infinity;
        const closeBottom = close ? close.getBoundingClientRect().bottom : -Infinity;
        return {
          scrolls: nav.scrollWidth > nav.clientWidth + 1,
          under: tabs.filter((r) => r.right > closeLeft && r.top < closeBottom).length,
          outside: tabs.filter((r) => r.right > nav.getBoundingClientRect().right + 1).length,
        };
      });
      await saveScreenshot(browser, join(screenshots, `narrow-settings-480-${ui}.png`));
      if (strip.scrolls || strip.under || strip.outside) wrong.push(`${ui}: ${JSON.stringify(strip)}`);
      await browser.execute(() => window.kavoStores.app.getState().showSettings(false));
      await browser.waitUntil(() => browser.execute(() => !document.querySelector("[data-settings-dialog]")), { timeout: 10000 });
    }
    await language("en");
    await atWidth(1000);
    assert.deepEqual(wrong, []);
  });

  test("a table in a Japanese or Chinese reply keeps code whole and its prose readable, and scrolls", async () => {
    const { browser } = app;
    const wrong = [];
    for (const [native, [id]] of Object.entries(TABLES)) {
      await language(native, { nativeLanguage: native, aiLanguage: native });
      await openSession(browser, "claude-code", id);
      await present("[data-conversation-list] table td");
      for (const width of [800, 600, 480]) {
        await atWidth(width);
        const table = await browser.execute(() => {
          const table = document.querySelector("[data-conversation-list] table");
          const frame = table.parentElement;
          const cells = [...table.querySelectorAll("td")].map((td) => {
            const code = td.querySelector("code");
            // The lines of its text, told apart by their tops.
            const tops = [];
            const walker = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
              const range = document.createRange();
              range.selectNodeContents(node);
              for (const r of range.getClientRects()) if (r.width > 0 && !tops.some((t) => Math.abs(t - r.top) < r.height / 2)) tops.push(r.top);
            }
            return { text: td.textContent, lines: tops.length, codeLines: code ? code.getClientRects().length : 0 };
          });
          return { cells, scrolls: frame.scrollWidth > frame.clientWidth };
        });
        for (const cell of table.cells) {
          if (cell.codeLines > 1) wrong.push(`${native} at ${width}px: code broken over ${cell.codeLines} lines: ${cell.text}`);
          // A readable line holds at least 8 characters, or the whole text.
          if (cell.lines > 1 && cell.text.length / cell.lines < 8) wrong.push(`${native} at ${width}px: ${cell.lines} lines for ${cell.text}`);
        }
        if (width === 480 && !table.scrolls) wrong.push(`${native} at 480px: the table does not scroll`);
        await saveScreenshot(browser, join(screenshots, `narrow-table-${width}-${native}.png`));
      }
    }
    await language("en", { nativeLanguage: "ja", aiLanguage: "ja" });
    await atWidth(1000);
    assert.deepEqual(wrong, []);
  });
});
