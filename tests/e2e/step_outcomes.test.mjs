// Steps that did not run, in the real app: a Claude Code edit waits for the
// user's permission and is then refused; a Codex command waits and its turn
// is then aborted. The step line above the permission card says the step
// waits, never that it ran, and after the next lines says how it ended. Each
// test leaves a screenshot in the build folder's "screenshots".
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, saveScreenshot } from "./harness.mjs";
import { claudeProject, codexDay, codexWaitingLines, openSession, writeSettings } from "./agent_sessions.mjs";

const CLAUDE_ID = "2b7c9d1e-4f6a-4b8c-9d0e-1f2a3b4c5d6e";
const CODEX_ID = "0199d4e5-6f70-7a81-9c2d-3e4f5a6b7c8d";
const CWD = "/home/mina/work/shop";
const REJECTED =
  "The user doesn't want to proceed with this tool use. The tool use was rejected (eg. if it was a file edit, the new_string was NOT written to the file). STOP what you are doing and wait for the user to tell you how to proceed.";
const screenshots = join(process.env.KAVO_BUILD_DIR ?? ".", "screenshots");
mkdirSync(screenshots, { recursive: true });

// Claude Code's record lines as it writes them, dated now.
let line = 0;
function claudeLine(type, message, extra = {}) {
  line += 1;
  return {
    parentUuid: line > 1 ? `s-${line - 1}` : null,
    isSidechain: false,
    userType: "external",
    cwd: CWD,
    sessionId: CLAUDE_ID,
    version: "2.0.14",
    gitBranch: "main",
    entrypoint: "cli",
    type,
    message,
    uuid: `s-${line}`,
    timestamp: new Date().toISOString(),
    ...(type === "user" ? { permissionMode: "default" } : {}),
    ...extra,
  };
}
const claudeFile = (home) => join(claudeProject(home), `${CLAUDE_ID}.jsonl`);
const codexFile = (home) => join(codexDay(home), `rollout-2025-10-03T09-00-00-${CODEX_ID}.jsonl`);
const append = (file, record) => appendFileSync(file, JSON.stringify(record) + "\n");

let app;
before(async () => {
  app = await launchApp({
    prepare: (home) => {
      // The user's language is the AI's: nothing waits for a translation.
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "en", aiLanguage: "en", interfaceLanguage: "en" });
      const lines = [
        claudeLine("user", { role: "user", content: "Add a line about the sales tax to the README." }),
        claudeLine("assistant", {
          id: "msg_s2",
          type: "message",
          role: "assistant",
          model: "claude-sonnet-4-5",
          content: [{ type: "tool_use", id: "toolu_01Q8", name: "Edit", input: { file_path: `${CWD}/README.md`, old_string: "## Cart", new_string: "## Cart\n\nTotals include the sales tax." } }],
          stop_reason: "tool_use",
          stop_sequence: null,
        }),
      ];
      writeFileSync(claudeFile(home), lines.map((l) => JSON.stringify(l)).join("\n") + "\n");
      writeFileSync(codexFile(home), codexWaitingLines(CODEX_ID).map((l) => JSON.stringify(l)).join("\n") + "\n");
    },
  });
  await app.browser.url("kavo://localhost/index.html");
  await app.browser.waitUntil(() => app.browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 20000 });
  // The window takes the session it attaches to first: opened before that,
  // a session would lose the sidebar's agent or the window to it.
  await app.browser.waitUntil(() => app.browser.execute(() => window.kavoStores.conversation.getState().session !== null), {
    timeout: 20000,
    timeoutMsg: "the window never showed the session it attached to",
  });
});
after(async () => app?.close());

// The conversation's step lines (the buttons that open a run of steps) and
// the permission card, as the page shows them now.
const shown = () =>
  app.browser.execute(() => {
    const list = document.querySelector("[data-conversation-list]");
    return {
      lines: [...(list?.querySelectorAll("button[aria-expanded]") ?? [])].map((b) => b.innerText.replace(/\s+/g, " ").trim()),
      card: list?.querySelector('[role="alert"]')?.innerText ?? null,
      text: list?.innerText ?? "",
    };
  });

// Waits until `check` holds for what the page shows; fails with what it showed.
async function waitForPage(what, check, timeout = 15000) {
  let last;
  await app.browser
    .waitUntil(async () => check((last = await shown())), { timeout, interval: 200 })
    .catch(() => assert.fail(`${what}; the page showed ${JSON.stringify({ lines: last?.lines, card: last?.card })}`));
  return last;
}

async function screenshot(name) {
  await app.browser.executeAsync((done) => {
    let frames = 0;
    const next = () => (++frames < 10 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  });
  await saveScreenshot(app.browser, join(screenshots, name));
}

const ranLike = /\b(Edited|Ran|ran)\b/;

test("an edit waiting for permission and then refused never reads as edited", async () => {
  await openSession(app.browser, "claude-code", CLAUDE_ID);
  const waiting = await waitForPage("the edit's card and its waiting line never showed", (p) =>
    p.card?.includes("wants to edit README.md") && p.lines.some((l) => l.includes("README.md") && l.includes("Waiting for your permission")),
  );
  assert.doesNotMatch(waiting.lines.join("\n"), ranLike);
  await screenshot("step-edit-waiting.png");

  // The user picks "No": Claude Code records the refusal and the interruption.
  const file = claudeFile(app.home);
  append(file, claudeLine("user", { role: "user", content: [{ type: "tool_result", content: REJECTED, is_error: true, tool_use_id: "toolu_01Q8" }] }, { toolUseResult: `Error: ${REJECTED}` }));
  append(file, claudeLine("user", { role: "user", content: [{ type: "text", text: "[Request interrupted by user for tool use]" }] }));
  const refused = await waitForPage("the refused edit never showed as refused", (p) =>
    p.card === null && p.lines.some((l) => l.includes("README.md") && l.includes("Refused")),
  );
  assert.doesNotMatch(refused.text, /Edited README\.md/);
  await screenshot("step-edit-refused.png");

  // The refusal is kept with the conversation.
  const saved = await inPage(
    app.browser,
    `const store = window.kavoStores.conversation.getState();
     return store.messages.filter((m) => m.extra?.kind === "step").map((m) => m.extra.outcome ?? "ran");`,
  );
  assert.deepEqual(saved, { ok: ["refused"] });
});

test("a command waiting for approval is not counted as run, and reads interrupted once its turn is aborted", async () => {
  await openSession(app.browser, "codex", CODEX_ID);
  const waiting = await waitForPage("the command's card and its waiting line never showed", (p) =>
    p.card?.includes("npm test -- cart --coverage") && p.lines.some((l) => l.includes("Waiting for your permission")),
  );
  assert.doesNotMatch(waiting.lines.join("\n"), ranLike, "the line above the card says nothing ran");
  await screenshot("step-command-waiting.png");

  // The user presses Esc in Codex: the turn is aborted with the command pending.
  append(codexFile(app.home), { timestamp: new Date().toISOString(), type: "event_msg", payload: { type: "turn_aborted", reason: "interrupted" } });
  const interrupted = await waitForPage("the aborted command never showed as interrupted", (p) =>
    p.card === null && p.lines.some((l) => l.includes("npm test -- cart --coverage") && l.includes("Interrupted")),
  );
  assert.doesNotMatch(interrupted.lines.join("\n"), ranLike);
  await screenshot("step-command-interrupted.png");
});
