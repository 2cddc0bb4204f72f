import { describe, expect, it } from "vitest";
import type { Standing } from "../../backend/types";
import { deriveAgentState } from "./agentState";

const MIN = 60_000;
const HOUR = 60 * MIN;
const working = (fields: Partial<Standing> = {}): Standing => ({ working: true, running: 0, ...fields });
const asking = working({ asking: { key: "k", kind: "command", subject: "rm -rf build" } });

describe("deriveAgentState", () => {
  it.each([
    ["an awaited question", working(), true, 0, "waiting"],
    ["no standing", null, false, 0, "idle"],
    ["not in a turn", { working: false, running: 0 }, false, 0, "idle"],
    ["approval pending 1499 ms", asking, false, 1499, "working"],
    ["approval pending 1500 ms", asking, false, 1500, "asking"],
    ["approval pending 12 hours", asking, false, 12 * HOUR, "asking"],
    ["approval pending over 12 hours", asking, false, 12 * HOUR + 1, "idle"],
    ["quiet 10 minutes", working(), false, 10 * MIN, "working"],
    ["quiet over 10 minutes", working(), false, 10 * MIN + 1, "idle"],
    ["quiet 45 minutes with tools running", working({ running: 2 }), false, 45 * MIN, "working"],
    ["quiet over 45 minutes with tools running", working({ running: 1 }), false, 45 * MIN + 1, "idle"],
  ])("%s", (_name, standing, waiting, elapsed, state) => {
    const active = 1_000_000;
    expect(deriveAgentState(standing, waiting, active, active + elapsed)).toBe(state);
  });
});
