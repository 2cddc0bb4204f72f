// Long Claude Code sessions and the conversation list they are drawn in:
// record lines of numbered prompts and replies, opening a session as the
// sidebar does, and reading where passages stand on screen.
import assert from "node:assert/strict";

export { openSession } from "./agent_sessions.mjs";

// Group `i` of a session: a prompt when `i` is even, a reply when odd; every
// third one has a second paragraph, so the passages differ in height. `text`
// replaces the numbered words.
export function turnLine(sessionId, i, time = new Date(Date.UTC(2025, 9, 3, 9, 0, i)).toISOString(), text = null) {
  const common = { parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId, version: "2.0.14", entrypoint: "cli", uuid: `x-${i}`, timestamp: time };
  const words = text ?? `${i % 2 === 0 ? "Prompt" : "Reply"} number ${i}.` + (i % 3 === 0 ? "\n\nA second paragraph makes this passage taller than the others." : "");
  return JSON.stringify(
    i % 2 === 0
      ? { ...common, type: "user", message: { role: "user", content: words }, permissionMode: "default" }
      : { ...common, type: "assistant", message: { id: `m-${i}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: words }], stop_reason: "end_turn", stop_sequence: null } },
  ) + "\n";
}

// A session of `groups` passage groups: prompts and replies in turn.
export function longSession(sessionId, groups) {
  let lines = "";
  for (let i = 0; i < groups; i++) lines += turnLine(sessionId, i);
  return lines;
}

export async function waitForText(browser, text, timeout = 15000) {
  let shown = "";
  try {
    await browser.waitUntil(async () => (shown = await browser.execute(() => document.body.innerText)).includes(text), { timeout });
  } catch {
    assert.fail(`"${text}" did not appear in:\n${shown.slice(0, 2000)}`);
  }
}

// Waits until the list has drawn all the groups it shows: the newest are
// drawn first and the rest after the paint, and a position read before the
// rest comes would not be the one painted after it.
export async function drawnWhole(browser, timeout = 15000) {
  await browser.waitUntil(
    () => browser.execute(() => document.querySelector("[data-conversation-list]")?.getAttribute("aria-busy") !== "true"),
    { timeout, timeoutMsg: "the list still draws its groups" },
  );
}

// Resolves once the page has drawn `count` more frames.
export function frames(browser, count = 3) {
  return browser.executeAsync((n, done) => {
    let seen = 0;
    const next = () => (++seen < n ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  }, count);
}

// Where the passage holding `text` stands: its top, in px below the list's
// top; null when it is not drawn.
export function passageTop(browser, text) {
  return browser.execute((words) => {
    const list = document.querySelector("[data-conversation-list]");
    const passage = [...list.querySelectorAll("[data-anchor]")].find((a) => a.textContent.includes(words));
    return passage ? Math.round(passage.getBoundingClientRect().top - list.getBoundingClientRect().top) : null;
  }, text);
}

// How far the list is from its bottom, in px.
export function fromBottom(browser) {
  return browser.execute(() => {
    const list = document.querySelector("[data-conversation-list]");
    return Math.round(list.scrollHeight - list.scrollTop - list.clientHeight);
  });
}
