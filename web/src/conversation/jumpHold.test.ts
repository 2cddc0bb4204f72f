import { describe, expect, it } from "vitest";
import { keptHold, type JumpHold } from "./jumpHold";

const going: JumpHold = { id: "p10", target: 800, landed: null };
const arrived: JumpHold = { id: "p10", target: 800, landed: 12 };

describe("the prompt jumped to", () => {
  it.each<[string, JumpHold, number, number | null, JumpHold | null]>([
    ["on the way there", going, 430, 380, going],
    ["its page still to be drawn", { id: "p10", target: null, landed: null }, 0, null, { id: "p10", target: null, landed: null }],
    ["arriving", going, 800, 12, arrived],
    ["arrived, the pages around it drawn", arrived, 1310, 12, arrived],
    ["arrived, moved by less than a pixel and a half", arrived, 801, 13, arrived],
    ["scrolled away by the user", arrived, 1000, -188, null],
    ["no longer drawn", arrived, 800, null, null],
  ])("%s", (_name, hold, scrollTop, promptTop, kept) => {
    expect(keptHold(hold, scrollTop, promptTop)).toEqual(kept);
  });
});
