import { describe, expect, it } from "vitest";
import { createLeftConversations, type LeftConversation } from "./leftConversation";
import type { ConversationMessage } from "./types";

const message = (original: string, translation = ""): ConversationMessage => ({
  id: original,
  role: "ai",
  original,
  translation,
  date: "2026-12-17T09:00:00.000Z",
  working: false,
  error: null,
});
const left = (id: string, text = id): LeftConversation => ({
  id,
  session: { agent: "claude-code", id, title: id },
  messages: [message(text)],
  standing: null,
  active: 0,
  halted: new Set(),
  saved: null,
});

describe("the conversations last left", () => {
  // At most two, of eight characters together; each is told by its text.
  it.each([
    ["each is handed over once", [left("a"), left("b")], ["b", "a", "b"], ["b", "a", null]],
    ["the oldest goes past the count", [left("a"), left("b"), left("c")], ["a", "b", "c"], [null, "b", "c"]],
    ["two within the characters stay", [left("a", "abcd"), left("b", "abcd")], ["a", "b"], ["abcd", "abcd"]],
    ["the oldest goes past the characters", [left("a", "abcde"), left("b", "abcd")], ["a", "b"], [null, "abcd"]],
    ["one over the characters is not kept, nor what it was before", [left("a", "ab"), left("a", "abcdefghi")], ["a"], [null]],
    ["one left again is kept once, as it was last", [left("a"), left("b"), left("a", "x")], ["a", "a", "b"], ["x", null, "b"]],
  ])("%s", (_name, leaving, asked, handed) => {
    const kept = createLeftConversations(2, 8);
    for (const l of leaving) kept.keep(l);
    expect(asked.map((id) => kept.take(id)?.messages[0].original ?? null)).toEqual(handed);
  });

  it("is forgotten by its id, or all at once", () => {
    const kept = createLeftConversations(2, 8);
    kept.keep(left("a"));
    kept.keep(left("b"));
    kept.forget("b");
    expect([kept.take("b"), kept.take("a")?.id]).toEqual([null, "a"]);
    kept.keep(left("a"));
    kept.keep(left("b"));
    kept.forget();
    expect([kept.take("a"), kept.take("b")]).toEqual([null, null]);
  });
});
