import { describe, expect, it } from "vitest";
import { message } from "../test/messages";
import { groupHolding, pagesToShow, shownFrom } from "./pages";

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
});
