import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LINK_FAILURE_SHOWN } from "../links/useOpenLink";
import { installFakeBridge } from "../test/fakeBridge";
import { pieces, PIECES_PER_FRAME } from "./longText";
import { MarkdownText } from "./MarkdownText";
import { LetGoOfBottom } from "./readingPlace";

// Counts how often a text is parsed, and how often a block is drawn.
const gfm = vi.hoisted(() => vi.fn());
const draws = vi.hoisted(() => vi.fn());
vi.mock("./markdownCache", async (original) => {
  const real = (await original()) as typeof import("./markdownCache");
  return {
    ...real,
    createMarkdownCache: (...args: Parameters<typeof real.createMarkdownCache>) => {
      const markdown = real.createMarkdownCache(...args);
      return (text: string) => {
        draws();
        return markdown(text);
      };
    },
  };
});
vi.mock("remark-gfm", async (original) => {
  const real = (await original()) as { default: (...args: unknown[]) => unknown };
  return {
    default: function (this: unknown, ...args: unknown[]) {
      gfm();
      return real.default.apply(this, args);
    },
  };
});

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  bridge = installFakeBridge({ open_url: () => null });
});
afterEach(() => bridge.remove());

describe("MarkdownText", () => {
  it("shows raw HTML as its literal text and never renders it", () => {
    const { container } = render(<MarkdownText text={'Look <img src=x onerror="alert(1)"> here'} lang="en" />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  it.each([
    ["a javascript: link, dropped", "[click](javascript:alert(1))", ""],
    ["a file: link, dropped", "[click](file:///etc/passwd)", ""],
    ["a mailto: link", "[click](mailto:a@b.c)", "mailto:a@b.c"],
    ["a relative link", "[click](./docs/readme.md)", "./docs/readme.md"],
  ])("keeps %s inert: clicking opens nothing", (_name, text, href) => {
    render(<MarkdownText text={text} lang="en" />);
    const link = screen.getByText("click").closest("a")!;
    expect(link.getAttribute("href")).toBe(href);
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.named("open_url")).toHaveLength(0);
  });

  it.each([
    ["an http link", "[site](http://example.com/a)", "http://example.com/a"],
    ["an HTTPS link in capitals", "[site](HTTPS://example.com)", "HTTPS://example.com"],
    ["an autolink", "see https://example.org/x for more", "https://example.org/x"],
  ])("opens %s in the browser without navigating", (_name, text, url) => {
    render(<MarkdownText text={text} lang="en" />);
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    screen.getByRole("link").dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.named("open_url").map((c) => c.args.url)).toEqual([url]);
  });

  // The sentence that holds the link stays whole: the failure stands after
  // its paragraph (its list item, its cell), in the interface's language.
  it.each([
    ["a paragraph", "see [the docs](https://example.org/docs) and [more](https://example.org/more).\n\nNext paragraph.", "p", "see the docs and more."],
    ["a list item", "- see [the docs](https://example.org/docs) and [more](https://example.org/more)\n- next", "li", "see the docs and more"],
    ["a table cell", "| a | b |\n|---|---|\n| see [the docs](https://example.org/docs) and [more](https://example.org/more) | 2 |", "td", "see the docs and more"],
  ])("says after %s, not inside its sentence, that no app could open a link, for a while", async (_name, text, holder, sentence) => {
    bridge.remove();
    bridge = installFakeBridge({
      open_url: () => {
        throw { code: "open_failed", detail: "Operation not supported" };
      },
    });
    vi.useFakeTimers();
    try {
      const { container } = render(<MarkdownText text={text} lang="ko" />);
      const link = screen.getByRole("link", { name: "the docs" });
      await act(async () => link.click());
      const alert = screen.getByRole("alert");
      expect(alert.textContent).toBe("No app could open this address.");
      const place = link.closest(holder)!;
      expect(place.contains(alert)).toBe(holder !== "p");
      expect(place.textContent).toBe(holder === "p" ? sentence : sentence + "No app could open this address.");
      // Not inside any paragraph or sentence of the reply, on a line of its own.
      expect(alert.closest("p")).toBeNull();
      expect(alert.closest("[lang]")).toHaveAttribute("lang", "en");
      if (holder === "p") expect(place.nextElementSibling).toContainElement(alert);
      expect(container.textContent).not.toContain("docsNo app");
      await act(async () => vi.advanceTimersByTime(LINK_FAILURE_SHOWN));
      expect(screen.queryByRole("alert")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows an image as its bracketed alt text, or its address, and never loads it", () => {
    const { container } = render(<MarkdownText text={"![a chart](https://x.test/c.png) ![](https://x.test/d.png)"} lang="en" />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain("[a chart]");
    expect(container.textContent).toContain("[https://x.test/d.png]");
  });

  it("draws the GitHub extensions", () => {
    const { container } = render(<MarkdownText text={"| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~\n\n- [x] done"} lang="en" />);
    expect(container.querySelector("table")).not.toBeNull();
    expect(container.querySelector("del")).not.toBeNull();
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
  });

  it("carries the language of its text", () => {
    const { container } = render(<MarkdownText text="안녕하세요" lang="ko" secondary />);
    expect(container.firstElementChild).toHaveAttribute("lang", "ko");
  });

  it("is redrawn only when its text, language or style changes, and parses a text once", () => {
    const Parent = ({ tick, text, lang, secondary }: { tick: number; text: string; lang: string; secondary?: boolean }) => (
      <div data-tick={tick}>
        <MarkdownText text={text} lang={lang} secondary={secondary} />
      </div>
    );
    const { rerender, container } = render(<Parent tick={0} text="one of a kind" lang="en" />);
    const block = () => container.querySelector("[lang]")!;
    const parses = () => gfm.mock.calls.length;
    const first = { parses: parses(), draws: draws.mock.calls.length };
    rerender(<Parent tick={1} text="one of a kind" lang="en" />);
    expect(draws.mock.calls.length).toBe(first.draws);
    rerender(<Parent tick={2} text="two of a kind" lang="en" />);
    rerender(<Parent tick={3} text="two of a kind" lang="ko" />);
    rerender(<Parent tick={4} text="two of a kind" lang="ko" secondary />);
    expect(draws.mock.calls.length).toBe(first.draws + 3);
    expect(block()).toHaveAttribute("lang", "ko");
    expect(block().className).toContain("text-fg-muted");
    // Only the new text was parsed; a text drawn before is not parsed again.
    rerender(<Parent tick={5} text="one of a kind" lang="ko" secondary />);
    expect(parses()).toBe(first.parses + 1);
    expect(block().textContent).toBe("one of a kind");
  });

  describe("a long text", () => {
    const oneLine = "0123456789abcdef".repeat(65536);
    const markdown = `# Report\n\n${"A paragraph of the report, with \`code\` in it.\n\n".repeat(600)}## The end\n`;

    it.each([
      ["one line of a megabyte", oneLine, "[data-piece]"],
      ["Markdown of 30 kB", markdown, "h2"],
    ])("shows %s folded, and whole after Show all", async (_name, text, whole) => {
      const { container } = render(<MarkdownText text={text} lang="en" />);
      expect(container.textContent!.length).toBeLessThan(4000);
      expect(container.querySelector(whole)).toBeNull();
      await userEvent.click(screen.getByRole("button", { name: "Show all" }));
      expect(screen.queryByRole("button", { name: "Show all" })).toBeNull();
      expect(container.querySelector(whole)).not.toBeNull();
    });

    it("lets the list stay where the user unfolds it", async () => {
      const letGo = vi.fn();
      render(
        <LetGoOfBottom.Provider value={letGo}>
          <MarkdownText text={oneLine} lang="en" />
        </LetGoOfBottom.Provider>,
      );
      await userEvent.click(screen.getByRole("button", { name: "Show all" }));
      expect(letGo).toHaveBeenCalledTimes(1);
    });

    it("draws beyond the Markdown size as plain text in pieces, with its marks as written", async () => {
      const log = Array.from({ length: 2000 }, (_, i) => `**${i}** line of a log`.padEnd(60, ".")).join("\n");
      const { container } = render(<MarkdownText text={log} lang="en" />);
      await userEvent.click(screen.getByRole("button", { name: "Show all" }));
      expect(container.querySelector("strong")).toBeNull();
      await waitFor(() => expect(container.querySelectorAll("[data-piece]").length).toBe(pieces(log).length));
      expect(container.firstElementChild!.textContent).toBe(log);
    });

    // The engine sets up each new piece, even out of view: a reply of 10 MB
    // unfolds some pieces a frame.
    it("unfolds a text of megabytes a few pieces at a time, the rest held by a space of their size", async () => {
      // Frames come when the test says.
      const frames: FrameRequestCallback[] = [];
      vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
      vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
      try {
        const line = "0123456789abcdef".repeat(655360);
        const all = pieces(line).length;
        const { container } = render(<MarkdownText text={line} lang="en" />);
        await userEvent.click(screen.getByRole("button", { name: "Show all" }));
        const drawn = () => container.querySelectorAll("[data-piece]").length;
        expect(drawn()).toBe(PIECES_PER_FRAME);
        expect(container.querySelector("[data-pieces-to-come]")).not.toBeNull();
        for (let frame = 1; drawn() < all; frame++) {
          act(() => frames.splice(0).forEach((callback) => callback(performance.now())));
          expect(drawn()).toBe(Math.min(all, (frame + 1) * PIECES_PER_FRAME));
        }
        expect(container.querySelector("[data-pieces-to-come]")).toBeNull();
        expect(container.firstElementChild!.textContent).toBe(line);
      } finally {
        vi.restoreAllMocks();
      }
    }, 30_000);
  });
});
