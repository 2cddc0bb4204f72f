import { useLayoutEffect } from "react";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../stores/app";
import type { Standing } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import { message } from "../test/messages";
import { MessageList } from "./MessageList";
import { claudeSession, renderInScope, setApp } from "./testScope";

beforeEach(() => setApp());

// n groups: a prompt of the user, then a reply of the agent, alternating.
function conversation(groups: number): ConversationMessage[] {
  return Array.from({ length: groups }, (_, i) =>
    i % 2 === 0
      ? message({ id: `p${i}`, role: "me", source: `k${i}`, original: `prompt ${i}`, translation: `prompt ${i}` })
      : message({ id: `r${i}`, role: "ai", source: `k${i}`, original: `reply ${i}`, translation: `reply ${i}` }),
  );
}

const passages = () => within(document.querySelector<HTMLElement>("[data-conversation-list]")!);

function draw(messages: ConversationMessage[], standing: Standing | null = null, session = claudeSession) {
  return renderInScope(
    <MessageList id="c1" messages={messages} session={session} standing={standing} active={Date.now()} agent="claude-code" />,
    { session },
  );
}

// Many passages with their menus take a while in jsdom on a busy machine.
const SLOW = 30_000;
// The second drawing of a page, which a loaded machine may hold back past waitFor's usual second.
const DRAWN = 10_000;

describe("MessageList", () => {
  it("shows the newest 30 groups, and every press of Show earlier messages one page more", async () => {
    draw(conversation(65));
    const list = passages();
    expect(list.queryByText("prompt 34")).toBeNull();
    expect(list.getByText("reply 35")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Show earlier messages" }));
    expect(list.getByText("prompt 6")).toBeInTheDocument();
    expect(list.queryByText("prompt 4")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Show earlier messages" }));
    expect(list.getByText("prompt 0")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Show earlier messages" })).toBeNull();
  }, SLOW);

  it("pages a long run of replies with no prompt between them like any other conversation", async () => {
    // A saved conversation whose session is gone: its replies, without the prompts.
    const replies = Array.from({ length: 100 }, (_, i) =>
      message({ id: `r${i}`, role: "ai", source: `k${i}`, original: `reply ${i}`, translation: `답 ${i}` }),
    );
    draw(replies);
    const list = passages();
    expect(list.getByText("답 99")).toBeInTheDocument();
    expect(list.getByText("답 70")).toBeInTheDocument();
    expect(list.queryByText("답 69")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Show earlier messages" }));
    expect(list.getByText("답 40")).toBeInTheDocument();
    expect(list.queryByText("답 39")).toBeNull();
  }, SLOW);

  it("is busy while the rest of an earlier page is still to be drawn", async () => {
    // Laid out, the groups drawn first fill the list: the page comes in two drawings.
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(400);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(400);
    try {
      draw(conversation(65));
      const list = document.querySelector<HTMLElement>("[data-conversation-list]")!;
      await waitFor(() => expect(list).not.toHaveAttribute("aria-busy"), { timeout: DRAWN });
      fireEvent.click(screen.getByRole("button", { name: "Show earlier messages" }));
      expect(list).toHaveAttribute("aria-busy", "true");
      expect(passages().queryByText("prompt 6")).toBeNull();
      await waitFor(() => expect(list).not.toHaveAttribute("aria-busy"), { timeout: DRAWN });
      expect(passages().getByText("prompt 6")).toBeInTheDocument();
    } finally {
      vi.restoreAllMocks();
    }
  }, SLOW);

  it("tells that the conversation is drawn whole only once the rest of its page is drawn", async () => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(400);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(400);
    try {
      const drawnWhole = vi.fn();
      renderInScope(
        <MessageList id="c1" messages={conversation(65)} session={claudeSession} standing={null} active={Date.now()} agent="claude-code" onDrawnWhole={drawnWhole} />,
      );
      expect(passages().queryByText("prompt 36")).toBeNull();
      expect(drawnWhole).not.toHaveBeenCalled();
      await waitFor(() => expect(drawnWhole).toHaveBeenCalledWith("c1"), { timeout: DRAWN });
      expect(passages().getByText("prompt 36")).toBeInTheDocument();
    } finally {
      vi.restoreAllMocks();
    }
  }, SLOW);

  it("loads the pages a jump needs: a prompt in group 5 of 65 shows three pages", async () => {
    draw(conversation(65));
    const navigator = screen.getByRole("navigation", { name: "Jump to one of your prompts" });
    expect(navigator.querySelectorAll("[data-mark]")).toHaveLength(24);
    expect(passages().queryByText("prompt 4")).toBeNull();
    // Closed, the panel holds only the labels of the marks drawn.
    expect(within(navigator).getAllByRole("button")).toHaveLength(24);
    await userEvent.hover(navigator);
    expect(within(navigator).getAllByRole("button")).toHaveLength(33);
    await userEvent.click(within(navigator).getByRole("button", { name: "prompt 4" }));
    expect(passages().getByText("prompt 4")).toBeInTheDocument();
    expect(passages().getByText("prompt 0")).toBeInTheDocument();
  }, SLOW);

  it("takes the focus as a scrolling region when a passage is clicked", async () => {
    draw(conversation(4));
    await userEvent.click(passages().getByText("reply 3"));
    expect(document.activeElement).toBe(document.querySelector("[data-conversation-list]"));
  });

  it("keeps its first group while the user reads above the bottom, as new groups come", () => {
    const { rerenderInScope } = draw(conversation(40));
    const list = document.querySelector<HTMLElement>("[data-conversation-list]")!;
    // jsdom lays nothing out: a list 400 px high over 4000 px of passages.
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 4000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 400 });
    let top = 3600;
    Object.defineProperty(list, "scrollTop", { configurable: true, get: () => top, set: (value: number) => (top = Math.min(value, 3600)) });
    fireEvent.scroll(list);
    list.scrollTop = 100;
    fireEvent.scroll(list);
    expect(passages().getByText("prompt 10")).toBeInTheDocument();
    rerenderInScope(
      <MessageList id="c1" messages={conversation(42)} session={claudeSession} standing={null} active={Date.now()} agent="claude-code" />,
    );
    expect(passages().getByText("prompt 10")).toBeInTheDocument();
    expect(passages().getByText("reply 41")).toBeInTheDocument();
    // Back at the bottom, the newest page alone again.
    list.scrollTop = 3600;
    fireEvent.scroll(list);
    rerenderInScope(
      <MessageList id="c1" messages={conversation(44)} session={claudeSession} standing={null} active={Date.now()} agent="claude-code" />,
    );
    expect(passages().queryByText("prompt 10")).toBeNull();
    expect(passages().getByText("prompt 14")).toBeInTheDocument();
  }, SLOW);

  it("marks another conversation's last prompt in its very first drawing", () => {
    // What each drawing put in the page, caught before the effects that come after it.
    const marked: (string | null)[] = [];
    function Catch() {
      useLayoutEffect(() => {
        marked.push(document.querySelector("[data-mark] span.w-4")?.parentElement?.getAttribute("data-mark") ?? null);
      });
      return null;
    }
    const other = conversation(6).map((m) => ({ ...m, id: `b-${m.id}`, source: `b-${m.source}` }));
    const { rerenderInScope } = renderInScope(
      <>
        <MessageList id="c1" messages={conversation(6)} session={claudeSession} standing={null} active={Date.now()} agent="claude-code" />
        <Catch />
      </>,
    );
    marked.length = 0;
    rerenderInScope(
      <>
        <MessageList id="c2" messages={other} session={claudeSession} standing={null} active={Date.now()} agent="claude-code" />
        <Catch />
      </>,
    );
    expect(marked[0]).toBe("b-p4");
  });

  it("has no navigator for a single prompt", () => {
    draw(conversation(2));
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("pins the current task list after the passages, with the agent's status naming its task", () => {
    const list = message({
      id: "t",
      source: "t",
      original: "1. Read the code\n2. Write tests",
      translation: "1. 코드 읽기\n2. 테스트 작성",
      extra: { kind: "tasks", change: { to: "list", states: ["completed", "in_progress"] } },
    });
    const { container } = draw([...conversation(1), list], { working: true, running: 0 });
    const cards = container.querySelectorAll("section");
    expect(cards).toHaveLength(1);
    expect(screen.getByText("1 of 2 done")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("테스트 작성…");
    // Drawn after the last passage, not in its place.
    expect(container.querySelector("[data-anchor]")!.compareDocumentPosition(cards[0]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it("shows the permission card while the agent asks", () => {
    const standing: Standing = { working: true, running: 1, asking: { key: "k1", kind: "edit", subject: "src/app.ts" }, app: "terminal" };
    renderInScope(
      <MessageList id="c1" messages={conversation(2)} session={claudeSession} standing={standing} active={Date.now() - 5000} agent="claude-code" />,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Claude Code wants to edit app.ts");
    expect(screen.getByText("Do you want to make this edit to app.ts?")).toBeInTheDocument();
    expect(screen.queryByText("Working…")).toBeNull();
  });

  it("shows the new-session page for the empty draft, whose Turn on follows the sessions", async () => {
    setApp("en", { followsSessions: false });
    renderInScope(<MessageList id="new-session" messages={[]} session={null} standing={null} active={0} agent="codex" />, {
      session: null,
    });
    expect(screen.getByRole("heading", { name: "What should Codex do?" })).toBeInTheDocument();
    expect(screen.getByText("Write in Korean and press Enter.")).toBeInTheDocument();
    expect(screen.getByText("Paste the AI's reply into the box above to read it in Korean.")).toBeInTheDocument();
    const update = vi.fn(async (changes: { followsSessions?: boolean }) => {
      useAppStore.setState((state) => ({ settings: { ...state.settings, ...changes } }));
    });
    useAppStore.setState({ update } as never);
    await userEvent.click(screen.getByRole("button", { name: "Turn on" }));
    expect(update).toHaveBeenCalledWith({ followsSessions: true });
    expect(screen.queryByRole("button", { name: "Turn on" })).toBeNull();
  });

  describe("a step still without its result", () => {
    const HOUR = 60 * 60 * 1000;
    const running = (date: string) =>
      message({ source: "k1", original: "npm test", date, extra: { kind: "step", action: "command", detail: "npm test", described: false, outcome: "running" } });
    const now = Date.parse("2026-12-17T12:00:00.000Z");
    const drawAt = (messages: ConversationMessage[], active: number, session: typeof claudeSession | null = claudeSession) =>
      renderInScope(
        <MessageList id="c1" messages={messages} session={session} standing={null} active={active} agent="claude-code" />,
        { session },
      );

    it.each([
      ["the session quiet for an hour", "2026-12-17T11:00:00.000Z", now - HOUR, true],
      ["the session quiet for 13 hours", "2026-12-17T11:00:00.000Z", now - 13 * HOUR, false],
      ["the session quiet for days", "2026-12-14T11:00:00.000Z", now - 3 * 24 * HOUR, false],
      ["a saved conversation seen an hour ago", "2026-12-17T11:00:00.000Z", 0, true],
      ["a saved conversation seen days ago", "2026-12-14T11:00:00.000Z", 0, false],
    ])("with %s", (_name, date, active, underWay) => {
      vi.useFakeTimers({ now, toFake: ["Date"] });
      try {
        drawAt([...conversation(1), running(date)], active, active === 0 ? null : claudeSession);
        const list = passages();
        if (underWay) {
          expect(list.getByText("Running a command")).toBeInTheDocument();
          expect(list.queryByText("Interrupted")).toBeNull();
        } else {
          // As a step whose turn ended before its result came.
          expect(list.queryByText("Running a command")).toBeNull();
          expect(list.getByText("npm test")).toBeInTheDocument();
          expect(list.getByText("Interrupted")).toBeInTheDocument();
        }
      } finally {
        vi.useRealTimers();
      }
    });

    it("reads as ended once the limit passes while it is shown", () => {
      vi.useFakeTimers({ now });
      try {
        drawAt([...conversation(1), running("2026-12-17T00:00:00.000Z")], now - 12 * HOUR + 1000);
        expect(passages().getByText("Running a command")).toBeInTheDocument();
        act(() => vi.advanceTimersByTime(2000));
        expect(passages().getByText("Interrupted")).toBeInTheDocument();
      } finally {
        vi.useRealTimers();
      }
    });
  });
});
