import { describe, expect, it, vi } from "vitest";
import { ListPosition } from "./listPosition";
import { NO_ANCHOR, findAnchor } from "./readingAnchor";

// A list of blocks laid out one under the other, with the geometry the
// position reads (jsdom lays nothing out).
interface Block {
  name: string;
  height: number;
  children?: Block[];
  noAnchor?: boolean;
}

const VIEW = 400;
const LIST_TOP = 50;

function layout(blocks: Block[]) {
  let scrollTop = 0;
  const model = { blocks };
  const elements = new Map<Block, FakeElement>();
  const offsetOf = (target: Block): number | null => {
    const walk = (list: Block[], start: number): number | null => {
      let at = start;
      for (const b of list) {
        if (b === target) return at;
        const inner = b.children ? walk(b.children, at) : null;
        if (inner !== null) return inner;
        at += b.height;
      }
      return null;
    };
    return walk(model.blocks, 0);
  };
  const contains = (list: Block[], target: Block): boolean => list.some((b) => b === target || (b.children ? contains(b.children, target) : false));
  class FakeElement {
    constructor(readonly block: Block) {}
    get children(): FakeElement[] {
      return (this.block.children ?? []).map(element);
    }
    get isConnected() {
      return contains(model.blocks, this.block);
    }
    hasAttribute(name: string) {
      return name === NO_ANCHOR && this.block.noAnchor === true;
    }
    getBoundingClientRect() {
      const top = LIST_TOP + (offsetOf(this.block) ?? 0) - scrollTop;
      return { top, bottom: top + this.block.height, height: this.block.height, width: 100 };
    }
  }
  function element(block: Block): FakeElement {
    let el = elements.get(block);
    if (!el) {
      el = new FakeElement(block);
      elements.set(block, el);
    }
    return el;
  }
  const height = () => model.blocks.reduce((sum, b) => sum + b.height, 0);
  const list = {
    get scrollTop() {
      return scrollTop;
    },
    set scrollTop(value: number) {
      scrollTop = Math.max(0, Math.min(value, height() - VIEW));
    },
    get scrollHeight() {
      return height();
    },
    clientHeight: VIEW,
    getBoundingClientRect: () => ({ top: LIST_TOP, bottom: LIST_TOP + VIEW }),
    // A smooth scroll: its steps come later, as the test moves the list.
    scrollTo: vi.fn(),
  };
  const column = {
    get children() {
      return model.blocks.map(element);
    },
  };
  const topOf = (name: string) => {
    const find = (bs: Block[]): Block | undefined => {
      for (const b of bs) {
        if (b.name === name) return b;
        const inner = b.children && find(b.children);
        if (inner) return inner;
      }
      return undefined;
    };
    return element(find(model.blocks)!).getBoundingClientRect().top - LIST_TOP;
  };
  const position = new ListPosition(
    () => list as unknown as HTMLElement,
    () => column as unknown as HTMLElement,
  );
  return { model, list, column, topOf, position };
}

const blocks = (count: number, height = 100): Block[] => Array.from({ length: count }, (_, i) => ({ name: `b${i}`, height }));

describe("ListPosition", () => {
  it("follows the bottom while stuck, as the content grows", () => {
    const page = layout(blocks(10));
    page.position.stick();
    expect(page.list.scrollTop).toBe(600);
    page.model.blocks.push({ name: "new", height: 150 });
    page.position.changed();
    expect(page.list.scrollTop).toBe(750);
  });

  it.each([
    ["a scroll 300 px up", -300, false],
    ["a scroll 40 px up", -40, true],
  ])("takes %s as the user's: stuck %s", (_name, by, stuck) => {
    const page = layout(blocks(10));
    page.position.stick();
    page.list.scrollTop += by;
    page.position.scrolled();
    expect(page.position.stuck).toBe(stuck);
  });

  it("keeps what the user reads in place when passages come below, above or inside", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.list.scrollTop = 230;
    page.position.scrolled();
    expect(page.position.stuck).toBe(false);
    const before = page.topOf("b3");
    // Below: nothing moves.
    page.model.blocks.push({ name: "new", height: 300 });
    page.position.changed();
    expect(page.topOf("b3")).toBe(before);
    // Above (the first groups of the page leave, a picture loads): the reader's passage stays.
    page.model.blocks.splice(0, 1);
    page.model.blocks[0].height = 260;
    page.position.changed();
    expect(page.topOf("b3")).toBe(before);
  });

  it("does not take its own scroll for the user's when the report comes after the content grew", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.model.blocks.push({ name: "new", height: 300 });
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
  });

  it("stays at the bottom when a shrinking content pulls the position down", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.model.blocks[9].height = 20;
    page.list.scrollTop = page.list.scrollTop; // the engine clamps
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
  });

  it("keeps a scroll not yet reported when the content changes before its report", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.list.scrollTop -= 200;
    page.model.blocks.push({ name: "new", height: 100 });
    page.position.changed();
    expect(page.position.stuck).toBe(false);
    expect(page.list.scrollTop).toBe(400);
  });

  it("holds on to the innermost part still drawn when the passage read is drawn anew", () => {
    const inner: Block[] = [
      { name: "head", height: 50 },
      { name: "body", height: 150 },
    ];
    const page = layout([...blocks(3), { name: "group", height: 200, children: inner }, ...blocks(4)]);
    page.list.scrollTop = 380; // the group straddles the top; its body starts in view
    page.position.scrolled();
    const before = page.topOf("group");
    page.model.blocks[3].children = [{ name: "head2", height: 50 }, { name: "body2", height: 150 }];
    page.model.blocks[0].height = 180;
    page.position.changed();
    expect(page.topOf("group")).toBe(before);
  });

  it("stays let go, near the bottom, until the user scrolls again", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.list.scrollTop -= 30;
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
    // The passage in view unfolds.
    page.position.release();
    page.model.blocks[8].height = 5000;
    page.position.changed();
    expect(page.position.stuck).toBe(false);
    expect(page.list.scrollTop).toBe(570);
  });

  it("looks once before the next paint for all the drawings before it, and not after it is gone", () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation((frame) => {
      frames[frame - 1] = () => {};
    });
    try {
      const page = layout(blocks(10));
      page.position.stick();
      page.model.blocks.push({ name: "reply", height: 150 });
      page.position.changedBeforePaint();
      page.model.blocks.push({ name: "failure", height: 50 });
      page.position.changedBeforePaint();
      expect(frames).toHaveLength(1);
      expect(page.list.scrollTop).toBe(600);
      frames[0](0);
      expect(page.list.scrollTop).toBe(800);
      // Another drawing, then the list goes away before the paint.
      page.model.blocks.push({ name: "late", height: 100 });
      page.position.changedBeforePaint();
      page.position.dispose();
      frames[1](0);
      expect(page.list.scrollTop).toBe(800);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it.each([
    ["from the bottom, its first steps within reach of the bottom", 100, [580, 545, 400, 180, 100]],
    ["downwards, to the last page's end", 600, [200, 350, 560, 590, 600]],
  ])("takes a smooth jump's steps for its own %s, a drawing on the way or not, and lands", (_name, target, steps) => {
    const page = layout(blocks(10));
    page.position.stick();
    if (target === 600) {
      page.list.scrollTop = 100;
      page.position.scrolled();
    }
    page.position.glideTo(target);
    expect(page.list.scrollTo).toHaveBeenLastCalledWith({ top: target, behavior: "smooth" });
    expect(page.position.stuck).toBe(false);
    for (const top of steps) {
      page.list.scrollTop = top;
      page.position.scrolled();
      page.position.changed();
      expect(page.list.scrollTop).toBe(top);
      expect(page.position.stuck).toBe(false);
    }
    // Arrived: a scroll of the user near the bottom follows it again.
    page.list.scrollTop = 570;
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
  });

  it("goes on with a smooth jump that a change above the passage in view stopped", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.position.glideTo(200);
    page.list.scrollTop = 500;
    page.position.scrolled();
    page.model.blocks[0].height = 130;
    page.position.changed();
    expect(page.list.scrollTop).toBe(530);
    expect(page.list.scrollTo).toHaveBeenLastCalledWith({ top: 230, behavior: "smooth" });
    for (const top of [520, 400, 230]) {
      page.list.scrollTop = top;
      page.position.scrolled();
      expect(page.position.stuck).toBe(false);
    }
    page.list.scrollTop = 590;
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
  });

  it.each([
    ["a scroll of the user on the way", (page: ReturnType<typeof layout>) => page.position.userScrolls()],
    ["a scroll past where the jump began", (page: ReturnType<typeof layout>) => void (page.list.scrollTop = 600)],
  ])("ends a smooth jump on %s", (_name, interrupt) => {
    const page = layout(blocks(10));
    page.position.stick();
    page.list.scrollTop = 590;
    page.position.scrolled();
    page.position.glideTo(100);
    page.list.scrollTop = 560;
    page.position.scrolled();
    interrupt(page);
    page.list.scrollTop = Math.max(page.list.scrollTop, 570);
    page.position.scrolled();
    expect(page.position.stuck).toBe(true);
  });

  it("lands a jump and lets go of the bottom", () => {
    const page = layout(blocks(10));
    page.position.stick();
    page.position.jump(120);
    expect(page.position.stuck).toBe(false);
    page.position.scrolled();
    expect(page.position.stuck).toBe(false);
    expect(page.list.scrollTop).toBe(120);
  });
});

describe("findAnchor", () => {
  it("takes the first block starting in view, looking inside one that straddles the top, past blocks marked out", () => {
    const group: Block = { name: "group", height: 300, children: [{ name: "a", height: 100 }, { name: "b", height: 200 }] };
    const page = layout([{ name: "button", height: 40, noAnchor: true }, group, ...blocks(5)]);
    const names = () =>
      findAnchor(page.list as unknown as Element, page.column as unknown as Element).map((p) => (p.element as unknown as { block: Block }).block.name);
    expect(names()).toEqual(["group"]);
    page.list.scrollTop = 20;
    expect(names()).toEqual(["group"]);
    page.list.scrollTop = 120;
    expect(names()).toEqual(["group", "a"]);
    page.list.scrollTop = 160;
    expect(names()).toEqual(["group", "b"]);
  });
});
