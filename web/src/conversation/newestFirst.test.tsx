import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FIRST_DRAWN, useNewestFirst } from "./newestFirst";

// Draws the items it is given through the hook; `fills` says how many drawn
// items fill the list.
function List({ items, fills, whole }: { items: string[]; fills: number; whole?: boolean }) {
  let count = 0;
  const drawing = useNewestFirst(items, (item) => item, () => count >= fills, whole);
  count = drawing.length;
  return (
    <ul>
      {drawing.map((item) => (
        <li key={item}>{item}</li>
      ))}
    </ul>
  );
}

const groups = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => `g${from + k}`);
const drawnOf = (container: HTMLElement) => [...container.querySelectorAll("li")].map((li) => li.textContent);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

async function afterPaint() {
  await act(async () => {
    vi.advanceTimersByTime(50);
  });
}

describe("useNewestFirst", () => {
  it("draws the newest groups first, as many as fill the list, and the rest after the paint", async () => {
    const { container } = render(<List items={groups(0, 30)} fills={FIRST_DRAWN * 2} />);
    expect(drawnOf(container)).toEqual(groups(30 - FIRST_DRAWN * 2, 30));
    await afterPaint();
    expect(drawnOf(container)).toEqual(groups(0, 30));
  });

  it.each([
    ["a reply added at the end", groups(0, 31)],
    ["a few groups of another conversation", groups(100, 100 + FIRST_DRAWN)],
  ])("draws everything at once for %s", async (_name, next) => {
    const { container, rerender } = render(<List items={groups(0, 30)} fills={1} />);
    await afterPaint();
    rerender(<List items={next} fills={1} />);
    expect(drawnOf(container)).toEqual(next);
  });

  it("draws a page of earlier groups next to those drawn first, the rest after the paint", async () => {
    const { container, rerender } = render(<List items={groups(0, 30)} fills={1} />);
    await afterPaint();
    rerender(<List items={groups(-30, 30)} fills={1} />);
    expect(drawnOf(container)).toEqual(groups(-FIRST_DRAWN, 30));
    // A change before the rest came keeps the first drawing.
    rerender(<List items={groups(-30, 30)} fills={1} />);
    expect(drawnOf(container)).toEqual(groups(-FIRST_DRAWN, 30));
    // A reply meanwhile keeps what is drawn, and is drawn at once.
    rerender(<List items={groups(-30, 31)} fills={1} />);
    const drawn = drawnOf(container);
    expect(drawn.slice(-(FIRST_DRAWN + 31))).toEqual(groups(-FIRST_DRAWN, 31));
    expect(drawn.length).toBeLessThan(61);
    await afterPaint();
    expect(drawnOf(container)).toEqual(groups(-30, 31));
  });

  it("draws a page added for a jump whole at once", async () => {
    const { container, rerender } = render(<List items={groups(0, 30)} fills={1} />);
    await afterPaint();
    rerender(<List items={groups(-60, 30)} fills={1} whole />);
    expect(drawnOf(container)).toEqual(groups(-60, 30));
  });

  it("draws a conversation shown again, with the same groups, newest first again", async () => {
    const { container, rerender } = render(<List items={groups(0, 30)} fills={1} />);
    await afterPaint();
    rerender(<List items={groups(100, 102)} fills={1} />);
    await afterPaint();
    rerender(<List items={groups(0, 30)} fills={1} />);
    expect(drawnOf(container)).toEqual(groups(30 - FIRST_DRAWN, 30));
    await afterPaint();
    expect(drawnOf(container)).toEqual(groups(0, 30));
  });

  it("draws another conversation newest first again", async () => {
    const { container, rerender } = render(<List items={groups(0, 30)} fills={1} />);
    await afterPaint();
    rerender(<List items={groups(100, 130)} fills={1} />);
    expect(drawnOf(container)).toEqual(groups(130 - FIRST_DRAWN, 130));
    // A change before the rest came keeps the first drawing.
    rerender(<List items={groups(100, 130)} fills={1} />);
    expect(drawnOf(container)).toEqual(groups(130 - FIRST_DRAWN, 130));
    await afterPaint();
    expect(drawnOf(container)).toEqual(groups(100, 130));
  });

  it("draws another conversation first with as many as filled the list the last time", async () => {
    const drawings: number[] = [];
    const Counted = ({ items, fills }: { items: string[]; fills: number }) => {
      let count = 0;
      const drawing = useNewestFirst(items, (item) => item, () => count >= fills);
      count = drawing.length;
      drawings.push(drawing.length);
      return <ul>{drawing.map((item) => <li key={item}>{item}</li>)}</ul>;
    };
    const fills = FIRST_DRAWN * 4;
    const { container, rerender } = render(<Counted items={groups(0, 30)} fills={fills} />);
    expect(drawings).toEqual([FIRST_DRAWN, FIRST_DRAWN * 2, fills]);
    await afterPaint();
    drawings.length = 0;
    rerender(<Counted items={groups(100, 130)} fills={fills} />);
    expect(drawings).toEqual([fills]);
    expect(drawnOf(container)).toEqual(groups(130 - fills, 130));
    // More are needed now: it doubles from there.
    await afterPaint();
    drawings.length = 0;
    rerender(<Counted items={groups(200, 230)} fills={fills * 2} />);
    expect(drawings).toEqual([fills, fills * 2]);
  });

  it("draws everything at once when the list's size is unknown", () => {
    const { container } = render(<List items={groups(0, 30)} fills={Infinity} />);
    expect(drawnOf(container)).toEqual(groups(0, 30));
  });
});
