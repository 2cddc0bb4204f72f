import { describe, expect, it } from "vitest";
import { moveEdge, pressEdge, releaseEdge, type EdgeRelease } from "./sidebarDrag";

describe("sidebar edge", () => {
  const cases: Array<{ name: string; width: number; moves: number[]; side?: "left" | "right"; release: EdgeRelease }> = [
    { name: "2 px and release toggles", width: 256, moves: [2], release: { kind: "toggle" } },
    { name: "back and forth within 2 px toggles", width: 256, moves: [-2, 2, 1], release: { kind: "toggle" } },
    { name: "3 px starts a resize", width: 256, moves: [3], release: { kind: "resize", width: 259 } },
    { name: "300 px from 256 stops at 480", width: 256, moves: [100, 300], release: { kind: "resize", width: 480 } },
    { name: "below 208 stops at 208", width: 256, moves: [-200], release: { kind: "resize", width: 208 } },
    { name: "a resize that comes back stays a resize", width: 256, moves: [40, 0], release: { kind: "resize", width: 256 } },
    { name: "fractions round to whole pixels", width: 256.4, moves: [10.3], release: { kind: "resize", width: 267 } },
    { name: "a right-hand sidebar grows leftwards", width: 256, moves: [-50], side: "right", release: { kind: "resize", width: 306 } },
  ];
  it.each(cases)("$name", ({ width, moves, side, release }) => {
    let press = pressEdge(1000, width);
    for (const travel of moves) press = moveEdge(press, 1000 + travel, side);
    expect(releaseEdge(press)).toEqual(release);
  });
});
