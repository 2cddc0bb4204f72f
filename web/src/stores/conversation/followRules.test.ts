import { describe, expect, it } from "vitest";
import type { ConversationSummary, SessionUpdate } from "../../backend/types";
import { entry } from "../../test/messages";
import { isLoneFirstPrompt, passesSwitchTest } from "./followRules";

const NOW = Date.parse("2026-12-14T12:00:00.000Z");
const MIN = 60_000;
const update = (fields: Partial<SessionUpdate> = {}): SessionUpdate => ({
  session: { agent: "claude-code", id: "s1", title: "t" },
  conversationId: "claude-code-s1",
  reason: "attached",
  whole: true,
  active: NOW - 10 * MIN,
  entries: [],
  standing: { working: false, running: 0 },
  ...fields,
});
const saved = (id: string, minutesAgo: number): ConversationSummary => ({
  id,
  title: id,
  updated: new Date(NOW - minutesAgo * MIN).toISOString(),
  agent: "claude-code",
  project: null,
});

describe("passesSwitchTest", () => {
  it.each([
    ["active two hours ago and never saved", update({ active: NOW - 120 * MIN }), [], false],
    ["active two hours ago and saved", update({ active: NOW - 120 * MIN }), [saved("claude-code-s1", 180)], true],
    ["active ten minutes ago", update(), [saved("other", 30)], true],
    ["a saved conversation updated after it", update(), [saved("other", 5)], false],
    ["a saved conversation updated at the same time", update(), [saved("other", 10)], false],
  ])("%s", (_name, u, recents, passes) => {
    expect(passesSwitchTest(u, recents, NOW)).toBe(passes);
  });
});

describe("isLoneFirstPrompt", () => {
  const p = (key: string) => entry(key, { role: "me", text: "go" });
  it.each([
    ["one prompt", update({ reason: "prompt", entries: [p("a"), entry("r")] }), true],
    ["two prompts", update({ reason: "prompt", entries: [p("a"), entry("r"), p("b")] }), false],
    ["not whole", update({ reason: "prompt", whole: false, entries: [p("a")] }), false],
    ["not a prompt update", update({ reason: "opened", entries: [p("a")] }), false],
  ])("%s", (_name, u, lone) => {
    expect(isLoneFirstPrompt(u)).toBe(lone);
  });
});
