import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../stores/conversation/store";
import { message } from "../test/messages";
import { TooltipProvider } from "../ui";
import { ConversationView } from "./ConversationView";
import { useConversationScope } from "./scope";
import { claudeSession, setApp } from "./testScope";

// Every passage group reads the scope when it is drawn: the reads count the drawings.
vi.mock("./scope", async (actual) => {
  const scope = await actual<typeof import("./scope")>();
  return { ...scope, useConversationScope: vi.fn(scope.useConversationScope) };
});

const initial = useConversationStore.getState();
beforeEach(() => setApp());
afterEach(() => useConversationStore.setState(initial, true));

describe("ConversationView", () => {
  it("draws the store's conversation and calls the store's actions", async () => {
    const retry = vi.fn(async () => {});
    const translateHistory = vi.fn();
    useConversationStore.setState({
      id: "claude-code-s1",
      session: claudeSession,
      messages: [
        message({ id: "p", role: "me", source: "k0", translation: "Fix it", original: "고쳐 줘" }),
        message({ id: "a", source: "k1", original: "Done.", error: { code: "busy", detail: "" } }),
        message({ id: "b", role: "me", source: "k2", translation: "Thanks" }),
        message({ id: "c", source: "k3", original: "You are welcome." }),
      ],
      retry,
      translateHistory,
    });
    render(
      <TooltipProvider>
        <ConversationView />
      </TooltipProvider>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledWith("a");
    await userEvent.click(screen.getAllByRole("button", { name: "Translate" })[0]);
    expect(translateHistory).toHaveBeenCalledWith(["b"]);
  }, 20_000);

  it("shows the new-session page for the sidebar's agent when the draft is empty", () => {
    useConversationStore.setState({ id: "new-session", session: null, messages: [], agent: "codex" });
    render(
      <TooltipProvider>
        <ConversationView />
      </TooltipProvider>,
    );
    expect(screen.getByRole("heading", { name: "What should Codex do?" })).toBeInTheDocument();
  });

  it("draws again only the group a reply joins when an update brings the same session anew", () => {
    const turns = Array.from({ length: 10 }, (_, k) => [
      message({ role: "me", source: `p${k}`, translation: `Question ${k}`, original: `질문 ${k}` }),
      message({ source: `r${k}`, original: `Answer ${k}.`, translation: `답 ${k}.` }),
    ]).flat();
    useConversationStore.setState({ id: "claude-code-s1", session: claudeSession, messages: turns });
    render(
      <TooltipProvider>
        <ConversationView />
      </TooltipProvider>,
    );
    const reads = vi.mocked(useConversationScope);
    reads.mockClear();
    const reply = message({ source: "r-new", original: "One more thing.", translation: "하나 더." });
    act(() => useConversationStore.setState({ session: { ...claudeSession }, messages: [...turns, reply] }));
    expect(screen.getByText("하나 더.")).toBeInTheDocument();
    expect(reads).toHaveBeenCalledTimes(1);

    // A session that says something else reaches the passages.
    reads.mockClear();
    act(() => useConversationStore.setState({ session: { ...claudeSession, title: "Build again" } }));
    expect(reads.mock.calls.length).toBeGreaterThan(10);
  });
});
