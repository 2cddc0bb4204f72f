import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { Settings } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { initialConversationState, useConversationStore } from "../stores/conversation/store";
import { sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { Header } from "./Header";

let updates: Partial<Settings>[];

beforeEach(() => {
  updates = [];
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    settings: { ...sampleSettings, showsSidebar: true, showsOriginals: false, staysOnTop: true },
    update: async (changes) => void updates.push(changes),
  });
  useConversationStore.setState(initialConversationState);
});

const renderHeader = () => render(<TooltipProvider><Header /></TooltipProvider>);

describe("Header", () => {
  it("titles the draft New session, without badge", () => {
    renderHeader();
    expect(screen.getByRole("heading")).toHaveTextContent("New session");
    expect(document.querySelector("[data-agent-badge]")).toBeNull();
    expect(screen.queryByRole("button", { name: "Show the list of conversations" })).toBeNull();
  });

  it("names a session by its title, or by its agent when the title is empty, with the agent's badge", () => {
    useConversationStore.setState({ session: { agent: "codex", id: "s", title: "" } });
    renderHeader();
    expect(screen.getByRole("heading")).toHaveTextContent("Codex");
    expect(document.querySelector("[data-agent-badge]")).toHaveTextContent("Codex");
  });

  it("flips the two toggles, each marked pressed while on", async () => {
    renderHeader();
    const originals = screen.getByRole("button", { name: "Show every message in both languages" });
    const onTop = screen.getByRole("button", { name: "Keep this window above other apps" });
    expect(originals).toHaveAttribute("aria-pressed", "false");
    expect(onTop).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(originals);
    await userEvent.click(onTop);
    expect(updates).toEqual([{ showsOriginals: true }, { staysOnTop: false }]);
  });

  it("offers to show the sidebar while it is closed", async () => {
    useAppStore.setState((s) => ({ settings: { ...s.settings, showsSidebar: false } }));
    renderHeader();
    await userEvent.click(screen.getByRole("button", { name: "Show the list of conversations" }));
    expect(updates).toEqual([{ showsSidebar: true }]);
  });
});
