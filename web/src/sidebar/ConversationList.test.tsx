import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ConversationSummary, ListedSession } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { initialConversationState, useConversationStore } from "../stores/conversation/store";
import type { ConversationMessage } from "../stores/conversation/types";
import { installDomPolyfills } from "../test/domPolyfills";
import { sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { ConversationList } from "./ConversationList";

installDomPolyfills();

// Each drawing of the list and of each of its items asks for the texts once.
const drawn = vi.hoisted(() => vi.fn());
vi.mock("../texts/useTexts", async (original) => {
  const real = (await original()) as typeof import("../texts/useTexts");
  return {
    ...real,
    useTexts: () => {
      drawn();
      return real.useTexts();
    },
  };
});

const listed: ListedSession[] = ["s1", "s2", "s3"].map((id, k) => ({
  session: { agent: "claude-code", id, title: `Session ${id}`, project: "/home/u/web" },
  conversationId: `c-${id}`,
  active: Date.parse("2026-12-14T10:00:00.000Z") - k * 60_000,
}));
const working: ConversationMessage = {
  id: "m1",
  role: "ai",
  original: "Done.",
  translation: "",
  date: "2026-12-14T10:00:00.000Z",
  source: "a1",
  working: true,
  error: null,
};

beforeEach(() => {
  useAppStore.setState({ ...initialAppState, ready: true, platform: "linux", settings: { ...sampleSettings } });
  useConversationStore.setState({ ...initialConversationState, listed, recents: [], id: "c-s1" });
});

describe("the sidebar's conversation list", () => {
  it("draws again only the shown item when its translation starts, after the paint, and none for lists made anew", async () => {
    const { container } = render(
      <TooltipProvider>
        <ConversationList query="" />
      </TooltipProvider>,
    );
    expect(container.querySelectorAll("[data-conversation]")).toHaveLength(3);
    drawn.mockClear();
    act(() => useConversationStore.setState({ messages: [working] }));
    // Nothing before the conversation's paint; then the list itself and the
    // shown item, whose mark turns.
    expect(drawn).not.toHaveBeenCalled();
    expect(container.querySelector('[data-conversation="c-s1"] [role="img"]')).toBeNull();
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    expect(drawn).toHaveBeenCalledTimes(2);
    expect(container.querySelector('[data-conversation="c-s1"] [role="img"]')).not.toBeNull();
    drawn.mockClear();
    // A save puts new summaries of the same conversations in place.
    const recents: ConversationSummary[] = [{ id: "c-s2", title: "Session s2", updated: "2026-12-14T11:00:00.000Z", agent: "claude-code", project: "/home/u/web" }];
    act(() => useConversationStore.setState({ recents, listed: listed.map((l) => ({ ...l })) }));
    expect(drawn).toHaveBeenCalledTimes(1);
  });
});
