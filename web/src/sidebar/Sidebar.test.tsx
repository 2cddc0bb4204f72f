import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConversationSummary, ListedSession, Settings } from "../backend/types";
import { SidebarFrame } from "../root/SidebarFrame";
import { initialAppState, useAppStore } from "../stores/app";
import { initialConversationState, useConversationStore } from "../stores/conversation/store";
import { installDomPolyfills } from "../test/domPolyfills";
import { sampleSettings } from "../test/fakeBridge";
import { Header } from "../header/Header";
import { TooltipProvider } from "../ui";
import { Sidebar } from "./Sidebar";
import { useSidebarState } from "./sidebarState";

installDomPolyfills();

const listed: ListedSession[] = [
  { session: { agent: "claude-code", id: "s1", title: "Fix the Login page", project: "/home/u/web" }, conversationId: "c1", active: Date.parse("2026-12-14T10:00:00.000Z") },
  { session: { agent: "claude-code", id: "s2", title: "", project: null }, conversationId: "c2", active: Date.parse("2026-12-14T08:00:00.000Z") },
];
const recents: ConversationSummary[] = [
  { id: "new-session", title: "draft", updated: "2026-12-14T11:00:00.000Z", agent: null, project: null },
  { id: "c3", title: "Database migration", updated: "2026-12-14T09:00:00.000Z", agent: "claude-code", project: "/home/u/web" },
];

let updates: Partial<Settings>[];
let actions: string[];

function setUp(settings: Partial<Settings> = {}) {
  updates = [];
  actions = [];
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    platform: "linux",
    settings: { ...sampleSettings, ...settings },
    update: async (changes) => {
      updates.push(changes);
      useAppStore.setState((s) => ({ settings: { ...s.settings, ...changes } }));
    },
  });
  useConversationStore.setState({
    ...initialConversationState,
    listed,
    recents,
    open: async (id) => void actions.push(`open ${id}`),
    discard: async (id) => void actions.push(`discard ${id}`),
    startNew: async () => void actions.push("startNew"),
    showAgent: async (agent) => {
      if (useConversationStore.getState().agent === agent) return;
      actions.push(`showAgent ${agent}`);
      useConversationStore.setState({ agent });
    },
  });
}

function renderFrame() {
  return render(
    <TooltipProvider>
      <SidebarFrame>
        <Sidebar />
      </SidebarFrame>
      <Header />
      <textarea data-message-box />
    </TooltipProvider>,
  );
}

const frame = () => document.querySelector<HTMLElement>("[data-sidebar-frame]")!;
const edge = () => screen.getByRole("button", { name: "Toggle Sidebar" });
const titles = () => Array.from(document.querySelectorAll("[data-conversation]")).map((li) => li.getAttribute("data-conversation"));

function setWidth(width: number) {
  act(() => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
    window.dispatchEvent(new Event("resize"));
  });
}

beforeEach(() => setWidth(1200));
afterEach(() => setWidth(1200));

describe("sidebar edge", () => {
  it.each([
    { name: "2 px and release toggles", moves: [2], during: "256px", stored: [{ showsSidebar: false }] },
    { name: "300 px from 256 stops at 480 and stores 480", moves: [120, 300], during: "480px", stored: [{ sidebarWidth: 480 }] },
    { name: "below 208 stops at 208", moves: [-30, -200], during: "208px", stored: [{ sidebarWidth: 208 }] },
  ])("$name", ({ moves, during, stored }) => {
    setUp({ showsSidebar: true, sidebarWidth: 256 });
    renderFrame();
    fireEvent.pointerDown(edge(), { button: 0, clientX: 500 });
    for (const travel of moves) fireEvent.pointerMove(edge(), { clientX: 500 + travel });
    expect(frame().style.width).toBe(during);
    fireEvent.pointerUp(edge(), { clientX: 500 + moves[moves.length - 1] });
    expect(updates).toEqual(stored);
  });

  it.each([
    [1000, "480px"],
    [90, "208px"],
    [0, "208px"],
    [300.6, "301px"],
  ])("a stored width of %d px is drawn as %s", (stored, drawn) => {
    setUp({ showsSidebar: true, sidebarWidth: stored });
    renderFrame();
    expect(frame().style.width).toBe(drawn);
    expect(frame().querySelector("div")!.style.width).toBe(drawn);
  });

  it("a drag starts from the stored width as drawn", () => {
    setUp({ showsSidebar: true, sidebarWidth: 1000 });
    renderFrame();
    fireEvent.pointerDown(edge(), { button: 0, clientX: 500 });
    fireEvent.pointerMove(edge(), { clientX: 460 });
    expect(frame().style.width).toBe("440px");
  });

  it("is 16rem wide while the width is unset", () => {
    setUp({ showsSidebar: null, sidebarWidth: null });
    renderFrame();
    expect(frame().style.width).toBe("16rem");
  });

  it("toggles with Ctrl+B, also from the message box", async () => {
    setUp({ showsSidebar: true });
    renderFrame();
    const box = document.querySelector("textarea")!;
    box.focus();
    await userEvent.keyboard("{Control>}b{/Control}");
    expect(updates).toEqual([{ showsSidebar: false }]);
    expect(frame()).not.toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Show the list of conversations" }));
    expect(updates[1]).toEqual({ showsSidebar: true });
  });
});

describe("sidebar list", () => {
  it("lists listed sessions and saved conversations of the agent by project; the draft is not among them", () => {
    setUp();
    renderFrame();
    expect(titles()).toEqual(["c1", "c3", "c2"]);
    expect(screen.getByRole("region", { name: "/home/u/web" })).toBeInTheDocument();
    // A session without title goes by the agent's name, in the group without project.
    expect(within(screen.getByRole("region", { name: "Conversations" })).getByText("Claude Code")).toBeInTheDocument();
  });

  it("searches title and project, trimmed and in lower case; Escape empties", async () => {
    setUp();
    renderFrame();
    const search = screen.getByRole("textbox", { name: "Search" });
    await userEvent.type(search, "  LOGIN ");
    expect(titles()).toEqual(["c1"]);
    await userEvent.clear(search);
    await userEvent.type(search, "nothing here");
    expect(screen.getByText("No conversations match.")).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(search).toHaveValue("");
    expect(titles()).toEqual(["c1", "c3", "c2"]);
  });

  it("says where the agent's sessions will be listed when it has none", () => {
    setUp({ followsSessions: true });
    useConversationStore.setState({ agent: "codex" });
    renderFrame();
    expect(screen.getByText("Your Codex sessions will be listed here.")).toBeInTheDocument();
  });

  it("with following off, says so instead and turns it on from there", async () => {
    setUp({ followsSessions: false });
    useConversationStore.setState({ agent: "codex", listed: [] });
    renderFrame();
    expect(screen.queryByText("Your Codex sessions will be listed here.")).toBeNull();
    expect(screen.getByText("Kavo is not showing replies from Codex automatically, so its sessions are not listed here.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Turn on" }));
    expect(updates).toEqual([{ followsSessions: true }]);
    expect(screen.getByText("Your Codex sessions will be listed here.")).toBeInTheDocument();
  });

  it("offers Delete for a saved conversation whose session is not listed, not for a listed one", async () => {
    setUp();
    renderFrame();
    const item = (id: string) => document.querySelector<HTMLElement>(`[data-conversation="${id}"]`)!;
    expect(within(item("c1")).queryByRole("button", { name: "Options" })).toBeNull();
    const options = within(item("c3")).getByRole("button", { name: "Options" });
    options.focus();
    await userEvent.keyboard("{Enter}");
    await userEvent.click(await screen.findByRole("menuitem", { name: "Delete" }));
    expect(actions).toEqual(["discard c3"]);
  });

  it("marks the shown conversation and spins while one of its messages is translated", () => {
    setUp();
    useConversationStore.setState({
      id: "c3",
      session: { agent: "claude-code", id: "x", title: "Database migration" },
      messages: [{ id: "m", role: "me", original: "안녕", translation: "", date: "", working: true, error: null }],
    });
    renderFrame();
    const shown = screen.getByRole("button", { name: /Database migration/ });
    expect(shown).toHaveAttribute("aria-current", "page");
    expect(within(shown).getByRole("img", { name: "Translating…" })).toBeInTheDocument();
    // The draft exists and a session is shown: the dot says so.
    expect(screen.getByRole("img", { name: "Not sent yet" })).toBeInTheDocument();
  });

  it("switches agents through the tabs", async () => {
    setUp();
    renderFrame();
    await userEvent.click(screen.getByRole("tab", { name: "Codex" }));
    expect(actions).toEqual(["showAgent codex"]);
    expect(screen.getByRole("tablist", { name: "Whose sessions to show" })).toBeInTheDocument();
  });

  it("clears the unsent draft from the New session options, and shows Ctrl+N without a draft", async () => {
    setUp();
    const { unmount } = renderFrame();
    const options = screen.getAllByRole("button", { name: "Options" })[0];
    options.focus();
    await userEvent.keyboard("{Enter}");
    await userEvent.click(await screen.findByRole("menuitem", { name: "Clear what is not sent" }));
    expect(actions).toEqual(["discard new-session"]);
    unmount();
    useConversationStore.setState({ recents: recents.slice(1) });
    renderFrame();
    expect(screen.getByText("Ctrl+N")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /New session/ }));
    expect(actions).toContain("startNew");
  });
});

describe("narrow window", () => {
  it("shows the sidebar as an overlay panel that a choice closes, without touching the setting", async () => {
    setUp({ showsSidebar: true });
    setWidth(700);
    renderFrame();
    expect(frame()).toHaveAttribute("data-overlay");
    expect(frame()).not.toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Show the list of conversations" }));
    expect(frame()).toBeVisible();
    expect(frame().style.width).toBe("18rem");
    await userEvent.click(screen.getByRole("button", { name: /Database migration/ }));
    expect(actions).toEqual(["open c3"]);
    expect(useSidebarState.getState().panelOpen).toBe(false);
    expect(frame()).not.toBeVisible();
    expect(updates).toEqual([]);
  });

  it("takes the focus into the panel, and Escape closes it and gives the focus back to the button that opened it", async () => {
    setUp({ showsSidebar: true });
    setWidth(700);
    renderFrame();
    const opener = screen.getByRole("button", { name: "Show the list of conversations" });
    await userEvent.click(opener);
    expect(frame()).toBeVisible();
    expect(frame()).toContainElement(document.activeElement as HTMLElement);
    await userEvent.keyboard("{Escape}");
    expect(frame()).not.toBeVisible();
    expect(useSidebarState.getState().panelOpen).toBe(false);
    expect(opener).toHaveFocus();
    expect(updates).toEqual([]);
  });

  it("Escape in the search field empties it first, and closes the panel only then", async () => {
    setUp({ showsSidebar: true });
    setWidth(700);
    renderFrame();
    await userEvent.click(screen.getByRole("button", { name: "Show the list of conversations" }));
    const search = screen.getByRole("textbox", { name: "Search" });
    await userEvent.type(search, "data");
    await userEvent.keyboard("{Escape}");
    expect(search).toHaveValue("");
    expect(frame()).toBeVisible();
    await userEvent.keyboard("{Escape}");
    expect(frame()).not.toBeVisible();
  });
});
