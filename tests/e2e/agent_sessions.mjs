// Agent sessions and settings written into a private home before the app
// starts: the fixture sessions, and a Codex session waiting for approval;
// and a session opened in the page as the sidebar opens it.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inPage } from "./harness.mjs";

const fixtures = new URL("../fixtures/", import.meta.url).pathname;
export const CODEX_WAITING_ID = "0199b2c3-2222-7333-8444-955556666777";

export function writeSettings(home, settings) {
  const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "settings.json"), JSON.stringify(settings));
}

// One Claude Code record line: a prompt ("user") or a reply ("assistant").
export function claudeLine(sessionId, type, text, uuid, { at = new Date(), cwd = "/home/yuna/work/shop" } = {}) {
  const message =
    type === "user"
      ? { role: "user", content: text }
      : { role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text }], stop_reason: null };
  return JSON.stringify({ type, message, uuid, sessionId, cwd, entrypoint: "cli", isSidechain: false, timestamp: at.toISOString() }) + "\n";
}

// Two Claude Code sessions of one project, B left half an hour ago and A
// just written to; A's file.
export function writeTwoSessions(home, idA, idB) {
  const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-yuna-work-shop");
  mkdirSync(project, { recursive: true });
  const earlier = new Date(Date.now() - 30 * 60_000);
  const fileB = join(project, `${idB}.jsonl`);
  writeFileSync(fileB, claudeLine(idB, "user", "Tidy the README, please.", "b-1", { at: earlier }) + claudeLine(idB, "assistant", "Done.", "b-2", { at: earlier }));
  utimesSync(fileB, earlier, earlier);
  const fileA = join(project, `${idA}.jsonl`);
  writeFileSync(fileA, claudeLine(idA, "user", "Please fix the cart total.", "a-1") + claudeLine(idA, "assistant", "Looking at the cart now.", "a-2"));
  return fileA;
}

export function claudeProject(home) {
  const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  mkdirSync(project, { recursive: true });
  return project;
}

export function codexDay(home) {
  const folder = join(home.env.CODEX_HOME, "sessions", "2025", "10", "03");
  mkdirSync(folder, { recursive: true });
  return folder;
}

// The richest Claude Code fixture there is; answers its session id.
export function copyClaudeFixture(home) {
  const [file, id] = existsSync(join(fixtures, "claude/passages.jsonl"))
    ? ["passages.jsonl", "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f"]
    : ["tools.jsonl", "7d3e1a90-2b4c-4f6d-a8e0-c5b7d9f1e203"];
  copyFileSync(join(fixtures, "claude", file), join(claudeProject(home), `${id}.jsonl`));
  return id;
}

// A finished Claude Code session of one prompt and one reply, both written
// as given; answers its session id.
export function writeClaudeReply(home, id, prompt, reply) {
  const line = (type, uuid, at, message) =>
    JSON.stringify({ parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId: id, entrypoint: "cli", type, uuid, timestamp: at, message });
  writeFileSync(
    join(claudeProject(home), `${id}.jsonl`),
    [
      line("user", "u-1", "2025-10-02T09:00:00.000Z", { role: "user", content: prompt }),
      line("assistant", "a-1", "2025-10-02T09:00:05.000Z", { id: "msg_a-1", type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: reply }], stop_reason: "end_turn", stop_sequence: null }),
    ].join("\n") + "\n",
  );
  return id;
}

// Dated a minute ago, so the last shell command still waits.
export function codexWaitingLines(id = CODEX_WAITING_ID) {
  const at = (s) => new Date(Date.now() - 60_000 + s * 1000).toISOString();
  const cwd = "/home/mina/work/shop";
  return [
    { timestamp: at(0), type: "session_meta", payload: { id, timestamp: at(0), cwd, originator: "codex_cli_rs", cli_version: "0.40.0", instructions: null, source: "cli" } },
    { timestamp: at(1), type: "turn_context", payload: { cwd, approval_policy: "untrusted", sandbox_policy: { mode: "workspace-write" }, model: "gpt-5" } },
    { timestamp: at(2), type: "event_msg", payload: { type: "task_started", model_context_window: 272000 } },
    { timestamp: at(3), type: "response_item", payload: { type: "message", role: "user", content: [{ type: "input_text", text: "Run the cart tests and fix what fails." }] } },
    { timestamp: at(3), type: "event_msg", payload: { type: "user_message", message: "Run the cart tests and fix what fails.", images: [] } },
    { timestamp: at(4), type: "response_item", payload: { type: "function_call", name: "shell", arguments: JSON.stringify({ command: ["bash", "-lc", "npm test -- cart --coverage"], workdir: cwd }), call_id: "call_1" } },
  ];
}

export function writeCodexWaiting(home) {
  const file = join(codexDay(home), `rollout-2025-10-03T09-00-00-${CODEX_WAITING_ID}.jsonl`);
  writeFileSync(file, codexWaitingLines().map((l) => JSON.stringify(l)).join("\n") + "\n");
  return CODEX_WAITING_ID;
}

// Opens the session as the sidebar does: the agent's list, then the item.
export async function openSession(browser, agent, id) {
  const result = await inPage(
    browser,
    `const store = window.kavoStores.conversation;
     // A listing already under way may answer first, without the session; and
     // the session followed at start may still take the window, its agent
     // with it: the agent is shown again on every round.
     let shown = "not listed";
     for (const until = Date.now() + 15000; Date.now() < until; ) {
       await store.getState().showAgent("${agent}");
       await store.getState().refreshSessions();
       const listed = store.getState().listed.find((l) => l.session.id === "${id}");
       if (listed) {
         await store.getState().open(listed.conversationId);
         if (store.getState().id === listed.conversationId) return "shown";
         shown = store.getState().id;
       }
       await new Promise((r) => setTimeout(r, 100));
     }
     return shown;`,
  );
  assert.deepEqual(result, { ok: "shown" });
}
