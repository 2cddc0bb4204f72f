import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { groupPassages } from "./queries";
import { regroup } from "./regroup";
import type { ConversationMessage } from "./types";

const ai = (source: string) => message({ source });
const me = (source: string) => message({ role: "me", source });
const pasted = () => message({ role: "ai" });

// A conversation of three turns: [me, ai, ai] each.
const turns = [me("p1"), ai("a1"), ai("b1"), me("p2"), ai("a2"), ai("b2"), me("p3"), ai("a3")];
const replaced = (list: ConversationMessage[], index: number, m: ConversationMessage) => list.map((x, i) => (i === index ? m : x));

describe("regroup", () => {
  // Before, after, and how many of the first groups keep their arrays.
  it.each<[string, ConversationMessage[], ConversationMessage[], number]>([
    ["a reply that joins the last group", turns, [...turns, ai("c3")], 5],
    ["a prompt that starts a new group", turns, [...turns, me("p4")], 6],
    ["a message changed in the middle", turns, replaced(turns, 4, { ...turns[4], translation: "번역" }), 3],
    ["a message changed in the first group", turns, replaced(turns, 0, { ...turns[0], translation: "x" }), 0],
    ["the last message gone", turns, turns.slice(0, -1), 4],
    ["a message taken out of the middle", turns, [...turns.slice(0, 4), ...turns.slice(5)], 2],
    ["a pasted reply that becomes the session's joins the group before it", [...turns, pasted()], [...turns, ai("c3")], 5],
    ["the same messages in a new list", turns, [...turns], 6],
    ["another conversation", turns, [me("q1"), ai("r1")], 0],
    ["everything gone", turns, [], 0],
    ["from nothing", [], turns, 0],
  ])("%s", (_, before, after, kept) => {
    const previous = regroup(null, before);
    const next = regroup(previous, after);
    expect(next.groups).toEqual(groupPassages(after));
    expect(next.starts).toEqual(next.groups.map((_, g) => next.groups.slice(0, g).reduce((n, group) => n + group.length, 0)));
    // Every group with the same messages keeps its array, not only the first ones.
    const keptCount = next.groups.filter((group, g) => group === previous.groups[g]).length;
    expect(next.groups.slice(0, kept).every((group, g) => group === previous.groups[g])).toBe(true);
    expect(keptCount).toBeGreaterThanOrEqual(kept);
  });

  it("keeps the groups after a change in the middle that hold the same messages", () => {
    const previous = regroup(null, turns);
    const next = regroup(previous, replaced(turns, 4, { ...turns[4], translation: "번역" }));
    expect(next.groups.map((group, g) => group === previous.groups[g])).toEqual([true, true, true, false, true, true]);
  });

  it("answers the same grouping for the same list", () => {
    const previous = regroup(null, turns);
    expect(regroup(previous, turns)).toBe(previous);
  });
});
