import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaint, NO_FRAME_MS } from "./afterPaint";

describe("afterNextPaint", () => {
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    frames = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const paint = () => frames.splice(0).forEach((callback) => callback(0));

  it.each([
    // [what happens, runs after it]
    ["nothing yet", () => {}, 0],
    ["the frame begins (before its paint)", paint, 0],
    ["the frame is painted", () => (paint(), vi.advanceTimersByTime(0)), 1],
    ["no frame comes (a hidden window)", () => vi.advanceTimersByTime(NO_FRAME_MS), 1],
    ["a frame, then the time without one", () => (paint(), vi.advanceTimersByTime(NO_FRAME_MS)), 1],
    ["the time without a frame, then a late frame", () => (vi.advanceTimersByTime(NO_FRAME_MS), paint(), vi.advanceTimersByTime(0)), 1],
  ])("%s", (_, happen, runs) => {
    const run = vi.fn();
    afterNextPaint(run);
    happen();
    expect(run).toHaveBeenCalledTimes(runs);
  });
});
