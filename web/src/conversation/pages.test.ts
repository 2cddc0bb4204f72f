import { describe, expect, it } from "vitest";
import { message, step } from "../test/messages";
import { groupHolding, LONG_GROUP, pagedGroups, pagesToShow, shownFrom } from "./pages";

describe("pages", () => {
  it.each([
    // groups, pages, held, first shown
    [65, 1, -1, 35],
    [65, 2, -1, 5],
    [65, 3, -1, 0],
    [20, 1, -1, 0],
    // Held while the user reads above the bottom: new groups do not push it out.
    [67, 1, 35, 35],
    [67, 2, 5, 5],
    // A held group later than the newest pages' first (after a jump raised them) leaves them be.
    [67, 3, 35, 0],
  ])("%i groups on %i pages, holding %i, show from %i", (groups, pages, held, from) => {
    expect(shownFrom(groups, pages, held)).toBe(from);
  });

  it("counts the pages a group needs", () => {
    expect(pagesToShow(65, 4)).toBe(3); // group 5 of 65
    expect(pagesToShow(65, 35)).toBe(1);
    expect(pagesToShow(65, 34)).toBe(2);
  });

  it("finds the group holding a message", () => {
    const groups = [[message({ id: "a" })], [message({ id: "b" }), message({ id: "c" })]];
    expect(groupHolding(groups, "c")).toBe(1);
    expect(groupHolding(groups, "x")).toBe(-1);
    expect(groupHolding(groups, null)).toBe(-1);
  });

  // Written as letters: r a reply, s a step, | where the pages cut.
  it.each([
    ["a short group stays whole", "rrssr", "rrssr"],
    ["a long group: each reply alone, the steps between them together", "r".repeat(LONG_GROUP) + "ssr", "r|".repeat(LONG_GROUP) + "ss|r"],
    ["a long run of steps: cut every LONG_GROUP", "r" + "s".repeat(LONG_GROUP * 2 + 1), `r|${"s".repeat(LONG_GROUP)}|${"s".repeat(LONG_GROUP)}|s`],
  ])("%s", (_name, written, cut) => {
    const group = [...written].map((c) => message({ extra: c === "s" ? step() : undefined }));
    const other = [message({ role: "me" })];
    const paged = pagedGroups([other, group]);
    expect(paged[0]).toBe(other);
    expect(paged.slice(1).map((g) => g.map((m) => (m.extra ? "s" : "r")).join("")).join("|")).toBe(cut);
    expect(paged.slice(1).flat()).toEqual(group);
  });
});
