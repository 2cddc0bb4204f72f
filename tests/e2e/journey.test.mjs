// A day with the agent in the real app against the stand-in, from a fresh
// home: the first start opens Settings, the user picks Korean, signs up with
// an e-mailed code and turns following on; a Claude Code session and then a
// Codex session grow line by line and show in order, translated; the user
// answers a question in their own words and writes a prompt whose English is
// copied and merges with the session's next prompt; after a restart the
// conversation is still there.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, privateHome, saveScreenshot, startStandin, setValueUntilHeld } from "./harness.mjs";
import { claudeProject, codexDay, codexWaitingLines } from "./agent_sessions.mjs";
import { interfaceTexts } from "./interface_texts.mjs";

const APP_DIR = "app.kavo.desktop";
const EMAIL = "mina@example.com";
const NICKNAME = "Mina";
const CLAUDE_ID = "3f9a1c2e-7b4d-4e6f-8a1b-2c3d4e5f6a7b";
const CWD = "/home/mina/work/shop";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// One home for both runs of the app, as on the user's computer: its files and
// the agents' records outlive the restart.
const home = privateHome();
let ko;
let standin;
let app;
let claudeFile;

before(async () => {
  ko = await interfaceTexts("ko");
  standin = await startStandin();
  app = await launchApp({ home });
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => {
  await app?.close();
  standin?.stop();
  home.remove();
});

const $ = (selector) => app.browser.$(selector);
const listText = () =>
  app.browser.execute(() => document.querySelector("[data-conversation-list]")?.innerText ?? "");
const storedSettings = () => JSON.parse(readFileSync(join(app.home.env.XDG_CONFIG_HOME, APP_DIR, "settings.json"), "utf8"));

async function click(selector) {
  const element = await $(selector);
  await element.waitForClickable({ timeout: 15000 });
  await element.click();
}

// Opens the settings page's select number `index` and picks the option; on
// a slow start the first click may land before the select listens, so it is
// clicked again until the option is there. The option is brought into the
// list's view first.
async function pick(index, option) {
  try {
    await app.browser.waitUntil(
      async () => {
        if (await (await $(option)).isExisting()) return true;
        const boxes = await app.browser.$$(`[data-settings-page] button[role="combobox"]`);
        if (boxes[index] && (await boxes[index].getAttribute("aria-expanded")) !== "true") await boxes[index].click();
        return false;
      },
      { timeout: 20000, interval: 1000, timeoutMsg: `the select never offered ${option}` },
    );
    await app.browser.execute((path) => {
      const found = document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      found?.scrollIntoView({ block: "nearest" });
    }, option);
    await click(option);
  } catch (error) {
    await saveScreenshot(app.browser, join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots", "journey-pick.png"));
    throw error;
  }
}

async function type(selector, text) {
  const element = await $(selector);
  await element.waitForDisplayed({ timeout: 15000 });
  await setValueUntilHeld(app.browser, element, text, selector);
}

async function waitForText(selector, text, timeout = 15000) {
  await app.browser.waitUntil(
    async () => (await app.browser.execute((s) => document.querySelector(s)?.textContent ?? "", selector)).includes(text),
    { timeout, timeoutMsg: `${selector} never read "${text}"` },
  );
}

// Waits until the conversation shows every text, in this order.
async function waitForInOrder(texts, timeout = 20000) {
  let seen = "";
  await app.browser
    .waitUntil(
      async () => {
        seen = await listText();
        let from = 0;
        for (const text of texts) {
          const at = seen.indexOf(text, from);
          if (at < 0) return false;
          from = at + text.length;
        }
        return true;
      },
      { timeout, interval: 200 },
    )
    .catch(() => assert.fail(`the conversation never read, in order, ${JSON.stringify(texts)}; it read:\n${seen}`));
}

const clipboard = () => execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", timeout: 5000 });

// Claude Code's record lines, dated now.
let line = 0;
function claudeLine(type, message, extra = {}) {
  line += 1;
  return {
    parentUuid: null,
    isSidechain: false,
    userType: "external",
    cwd: CWD,
    sessionId: CLAUDE_ID,
    version: "2.0.14",
    gitBranch: "main",
    entrypoint: "cli",
    type,
    uuid: `j-${line}`,
    timestamp: new Date().toISOString(),
    message,
    ...(type === "user" ? { permissionMode: "default" } : {}),
    ...extra,
  };
}
const prompt = (text) => claudeLine("user", { role: "user", content: text });
const reply = (content, stop = "end_turn") =>
  claudeLine("assistant", { id: `m-${line + 1}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content, stop_reason: stop, stop_sequence: null });
const toolUse = (id, name, input) => reply([{ type: "tool_use", id, name, input }], "tool_use");
const toolResult = (id, content) => claudeLine("user", { role: "user", content: [{ type: "tool_result", tool_use_id: id, content, is_error: false }] });

function append(file, record) {
  appendFileSync(file, JSON.stringify(record) + "\n");
}

test("the first start opens Settings at the Account tab", async () => {
  await (await $("[data-settings-dialog]")).waitForDisplayed({ timeout: 20000 });
  await (await $(`[data-tab="account"][aria-current="page"]`)).waitForExist({ timeout: 10000 });
});

test("the user picks Korean, and the interface speaks it", async () => {
  await click(`[data-tab="general"]`);
  // The first select is the user's own language, the second the interface's.
  await pick(0, `//*[@role="option"][starts-with(normalize-space(), "한국어 ·")]`);
  await app.browser.waitUntil(() => storedSettings().nativeLanguage === "ko", { timeout: 10000, timeoutMsg: "my language stayed" });
  await pick(1, `//*[@role="option"][normalize-space()="한국어"]`);
  await waitForText(`[data-tab="general"]`, ko.tabGeneral);
  await waitForText("[data-settings-dialog]", ko.interfaceLanguage);
  assert.equal(await app.browser.execute(() => document.documentElement.lang), "ko");
});

test("the user signs up with an e-mailed code", async () => {
  await click(`[data-tab="account"]`);
  await waitForText(`[data-settings-page="account"]`, ko.signedOutTitle);
  await click(`//div[@data-settings-dialog]//button[normalize-space()="${ko.signUp}"]`);
  await type(`input[type="email"]`, EMAIL);
  await click(`input[type="email"] + button`);
  let code;
  await app.browser.waitUntil(async () => (code = (await standin.get(`/_test/sign-in-codes?email=${encodeURIComponent(EMAIL)}`)).code), {
    timeout: 10000,
    timeoutMsg: "no code was sent",
  });
  await type("#sign-in-code", code);
  await type(`input[aria-label="${ko.nicknamePlaceholder}"]`, NICKNAME);
  await type(`input[autocomplete="new-password"]`, "correct horse");
  await click(`[data-settings-dialog] form button[type="submit"]`);
  try {
    await waitForText(`[data-settings-page="account"] [data-nickname]`, NICKNAME);
  } catch (error) {
    await saveScreenshot(app.browser, join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots", "journey-sign-up.png"));
    throw error;
  }
});

test("the user turns following on and closes Settings", async () => {
  await click(`[data-tab="general"]`);
  const id = await app.browser.execute((label) => {
    const found = [...document.querySelectorAll("[data-settings-page] label")].find((l) => l.textContent.includes(label));
    return found?.htmlFor ?? null;
  }, ko.followsSessions);
  assert.ok(id, "the follow switch has its label");
  const toggle = await $(`[id="${id}"]`);
  if ((await toggle.getAttribute("aria-checked")) !== "true") await toggle.click();
  await app.browser.waitUntil(() => storedSettings().followsSessions === true, { timeout: 10000, timeoutMsg: "following stayed off" });
  await app.browser.keys("Escape");
  await app.browser.waitUntil(async () => !(await (await $("[data-settings-dialog]")).isExisting()), { timeout: 10000 });
});

test("a Claude Code session grows line by line and shows in order, translated", async () => {
  claudeFile = join(claudeProject(app.home), `${CLAUDE_ID}.jsonl`);
  append(claudeFile, prompt("Please make the cart total include the sales tax."));
  await waitForInOrder(["Please make the cart total include the sales tax."], 30000);

  append(claudeFile, reply([{ type: "text", text: "I'll look at the cart code and its tests first." }], null));
  await waitForInOrder(["Please make the cart total", "[en→ko] I'll look at the cart code"]);

  // A run of tool steps, batched into one summary.
  append(claudeFile, toolUse("toolu_j1", "Bash", { command: "npm test -- cart", description: "Run the cart tests" }));
  append(claudeFile, toolResult("toolu_j1", "4 passing"));
  append(claudeFile, toolUse("toolu_j2", "Read", { file_path: `${CWD}/src/cart.ts` }));
  append(claudeFile, toolResult("toolu_j2", "export function total() {}"));
  append(claudeFile, toolUse("toolu_j3", "TodoWrite", {
    todos: [
      { content: "Read the cart code", status: "completed", activeForm: "Reading the cart code" },
      { content: "Add the tax to the total", status: "in_progress", activeForm: "Adding the tax to the total" },
    ],
  }));
  append(claudeFile, toolResult("toolu_j3", "Todos have been modified successfully."));
  await waitForInOrder(["I'll look at the cart code", "Add the tax to the total"]);

  append(claudeFile, toolUse("toolu_j4", "AskUserQuestion", {
    questions: [{ header: "Rounding", question: "How should the tax be rounded?", multiSelect: false, options: [
      { label: "Per item", description: "round each line" },
      { label: "On the total", description: "round once at the end" },
    ] }],
  }));
  // The task list stays at the bottom, under the latest passage.
  await waitForInOrder(["I'll look at the cart code", ko.asked.question("Claude Code")]);
  await waitForInOrder(["Add the tax to the total"]);
  await waitForInOrder(["[en→ko] Rounding", "How should the tax be rounded?"]);
});

test("the user answers the question in their own words", async () => {
  const box = `textarea[aria-label="${ko.asked.other}"]`;
  await type(box, "소수점 둘째 자리에서 반올림해 주세요");
  await (await $(box)).click();
  await app.browser.keys("Enter");
  await waitForInOrder(["[ko→en] 소수점 둘째 자리에서 반올림해 주세요"]);
  append(claudeFile, toolResult("toolu_j4", "User answered: round to two decimals"));
});

test("a command waiting for approval shows its card until the next line", async () => {
  append(claudeFile, toolUse("toolu_j5", "Bash", { command: "npm run migrate -- --env=production", description: "Run the migration" }));
  const card = `[data-conversation-list] [role="alert"]`;
  await waitForText(card, "npm run migrate", 15000);
  append(claudeFile, toolResult("toolu_j5", "migrated"));
  await app.browser.waitUntil(async () => !(await (await $(card)).isExisting()), { timeout: 15000, timeoutMsg: "the card stayed" });
});

test("the user's Korean prompt is copied in English and merges with the session's next prompt", async () => {
  const korean = "세금 계산에 대한 테스트도 추가해 주세요";
  const english = `[ko→en] ${korean}`;
  await type("textarea[data-message-box]", korean);
  await app.browser.keys("Enter");
  await waitForInOrder([english]);
  await app.browser.waitUntil(() => clipboard() === english, { timeout: 10000, timeoutMsg: `the clipboard held ${JSON.stringify(clipboard())}` });

  append(claudeFile, reply([{ type: "text", text: "Rounded to two decimals." }]));
  append(claudeFile, prompt(english));
  await waitForInOrder(["Rounded to two decimals.", korean]);
  await sleep(1500);
  const holding = await app.browser.execute(
    (text) => window.kavoStores.conversation.getState().messages.filter((m) => m.original.includes(text) || m.translation.includes(text)).length,
    korean,
  );
  assert.equal(holding, 1, "the draft and the session's prompt are one message");
});

test("a Codex session shows its approval card while it waits, gone when the next line arrives", async () => {
  const lines = codexWaitingLines("0199c3d4-3333-7444-8555-966667777888");
  const file = join(codexDay(app.home), "rollout-2025-10-03T10-00-00-0199c3d4-3333-7444-8555-966667777888.jsonl");
  for (const record of lines.slice(0, 5)) append(file, record);
  await app.browser.execute(() => window.kavoStores.conversation.getState().showAgent("codex"));
  await waitForInOrder(["Run the cart tests and fix what fails."], 30000);
  append(file, lines[5]);
  const card = `[data-conversation-list] [role="alert"]`;
  await waitForText(card, "npm test -- cart --coverage", 15000);
  append(file, {
    timestamp: new Date().toISOString(),
    type: "response_item",
    payload: { type: "function_call_output", call_id: "call_1", output: JSON.stringify({ output: "12 passing", metadata: { exit_code: 0 } }) },
  });
  await app.browser.waitUntil(async () => !(await (await $(card)).isExisting()), { timeout: 15000, timeoutMsg: "the card stayed" });
});

test("after a restart the conversation is there, saved", async () => {
  await app.browser.execute(() => window.kavoStores.conversation.getState().showAgent("claude-code"));
  await waitForInOrder(["Please make the cart total include the sales tax."], 15000);
  await sleep(1500); // the last save lands
  await app.close();
  app = await launchApp({ home });
  await app.browser.url("kavo://localhost/index.html");
  await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 20000 });
  const recents = await app.browser.execute(() => window.kavoStores.conversation.getState().recents.map((r) => ({ id: r.id, title: r.title })));
  const saved = recents.find((r) => r.title.includes("cart total"));
  assert.ok(saved, `the conversation is listed among ${JSON.stringify(recents)}`);
  await app.browser.execute((id) => window.kavoStores.conversation.getState().open(id), saved.id);
  await waitForInOrder(["Please make the cart total include the sales tax.", "세금 계산에 대한 테스트도 추가해 주세요"]);
});
