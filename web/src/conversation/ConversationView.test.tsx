import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../stores/conversation/store";
import { message } from "../test/messages";
import { TooltipProvider } from "../ui";
import { ConversationView } from "./ConversationView";
import { claudeSession, setApp } from "./testScope";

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
});
