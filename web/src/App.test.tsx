import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App, SESSION_REFRESH_MS } from "./App";
import type { BootstrapView } from "./backend/types";
import { initialAppState, useAppStore } from "./stores/app";
import { useConversationStore } from "./stores/conversation/store";
import { installFakeBridge, sampleBootstrap, sampleSettings, type Handlers } from "./test/fakeBridge";

let bridge: ReturnType<typeof installFakeBridge>;
let conversation: string[];

function start(handlers: Handlers = {}, boot: BootstrapView = sampleBootstrap()) {
  bridge = installFakeBridge({
    bootstrap: () => boot,
    account_status: () => null,
    is_fullscreen: () => false,
    update_settings: ({ settings }) => ({ interfaceLanguage: "ko", hasApiKey: false, serviceReady: true, settings }),
    ...handlers,
  });
  return render(<App />);
}

// The test runner's own process, where a rejection nobody handles ends up.
type Listener = (reason: unknown) => void;
const runner = (globalThis as unknown as {
  process: {
    listeners(event: string): Listener[];
    removeAllListeners(event: string): void;
    on(event: string, listener: Listener): void;
  };
}).process;

const appRoot = () => document.querySelector("[data-app-root]");

beforeEach(() => {
  useAppStore.setState(initialAppState);
  conversation = [];
  useConversationStore.setState({
    hydrate: async () => {},
    attach: async () => {},
    receive: async (text) => void conversation.push(`receive ${text}`),
    follow: async (update) => void conversation.push(`follow ${update.conversationId}`),
    refreshSessions: async () => void conversation.push("refreshSessions"),
    startNew: async () => void conversation.push("startNew"),
  });
  document.documentElement.lang = "en";
});

afterEach(() => {
  bridge?.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("App", () => {
  it("draws nothing before bootstrap answers, then the root in the interface language", async () => {
    let answer: (view: BootstrapView) => void = () => {};
    const { container } = start({ bootstrap: () => new Promise((resolve) => (answer = resolve)) });
    expect(container).toBeEmptyDOMElement();
    expect(document.documentElement.lang).toBe("en");
    await act(async () => answer(sampleBootstrap({ interfaceLanguage: "ko" })));
    expect(appRoot()).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("ko");
    expect(bridge.named("bootstrap")).toHaveLength(1);
  });

  it("follows a changed interface language at once", async () => {
    start({
      update_settings: ({ settings }) => ({ interfaceLanguage: "zh-Hans", hasApiKey: false, serviceReady: true, settings }),
    }, sampleBootstrap({ interfaceLanguage: "en" }));
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    expect(document.documentElement.lang).toBe("en");
    await act(() => useAppStore.getState().update({ interfaceLanguage: "zh-Hans" }));
    expect(document.documentElement.lang).toBe("zh-Hans");
  });

  it("says where the log is when bootstrap fails, in the system's language, and leaves the rejection unhandled", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["fr-FR", "ja-JP"]);
    // The rejection must stay unhandled (that is how it reaches the log): catch it here instead of the runner.
    const runners = runner.listeners("unhandledRejection");
    runner.removeAllListeners("unhandledRejection");
    const unhandled: unknown[] = [];
    runner.on("unhandledRejection", (reason) => void unhandled.push(reason));
    // Where this program writes it, as it told the page.
    window.kavoLogFile = "/srv/state/app.kavo.dev/logs/kavo.log";
    try {
      start({ bootstrap: () => { throw { code: "unknown", detail: "no state" }; } });
      const alert = await screen.findByRole("alert");
      expect(alert).toHaveTextContent("Kavo を起動できませんでした。ログは /srv/state/app.kavo.dev/logs/kavo.log にあります。");
      expect(alert).toHaveAttribute("lang", "ja");
      expect(appRoot()).toBeNull();
      await vi.waitFor(() => expect(unhandled).toEqual([{ code: "unknown", detail: "no state" }]));
    } finally {
      delete window.kavoLogFile;
      runner.removeAllListeners("unhandledRejection");
      for (const listener of runners) runner.on("unhandledRejection", listener);
    }
  });

  it("lays the sidebar out from the settings", async () => {
    start({}, sampleBootstrap({ settings: { ...sampleSettings, showsSidebar: true, sidebarWidth: 300 } }));
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    const frame = document.querySelector<HTMLElement>("[data-sidebar-frame]")!;
    expect(frame).toBeVisible();
    expect(frame.style.width).toBe("300px");
    act(() => void useAppStore.setState({ settings: { ...sampleSettings, showsSidebar: false } }));
    expect(frame).not.toBeVisible();
  });

  it("keeps Ctrl+N, Ctrl+O and Ctrl+, from the web view; with Shift or Alt they do nothing", async () => {
    start();
    await vi.waitFor(() => expect(appRoot()).toHaveAttribute("data-settings-open", "false"));
    // The window's own message box, out of focus until Ctrl+N.
    const box = document.querySelector<HTMLTextAreaElement>("textarea[data-message-box]")!;
    box.blur();

    for (const keys of [{ shiftKey: true }, { altKey: true }]) {
      for (const key of ["n", "o", ","]) {
        const passed = fireEvent.keyDown(window, { key, ctrlKey: true, ...keys });
        expect(passed, `${key} ${JSON.stringify(keys)}`).toBe(true);
      }
    }
    expect(conversation).toEqual([]);
    expect(bridge.named("update_settings")).toHaveLength(0);
    expect(appRoot()).toHaveAttribute("data-settings-open", "false");

    expect(fireEvent.keyDown(window, { key: "n", ctrlKey: true })).toBe(false);
    expect(conversation).toEqual(["startNew"]);
    await vi.waitFor(() => expect(box).toHaveFocus());

    expect(fireEvent.keyDown(window, { key: "o", ctrlKey: true })).toBe(false);
    await vi.waitFor(() => expect(bridge.named("update_settings")).toHaveLength(1));
    expect(bridge.named("update_settings")[0].args).toMatchObject({ settings: { showsOriginals: true } });

    expect(fireEvent.keyDown(window, { key: ",", ctrlKey: true })).toBe(false);
    expect(appRoot()).toHaveAttribute("data-settings-open", "true");
  });

  it("refreshes the account on focus at most once every 30 seconds, the first focus always", async () => {
    let now = 1_000_000;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    start();
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    const atLoad = bridge.named("account_status").length;
    fireEvent.focus(window);
    now += 29_000;
    fireEvent.focus(window);
    expect(bridge.named("account_status")).toHaveLength(atLoad + 1);
    now += 1_000;
    fireEvent.focus(window);
    expect(bridge.named("account_status")).toHaveLength(atLoad + 2);
  });

  it("hands the program's events to the stores", async () => {
    start();
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    act(() => {
      bridge.emit("incoming-text", { text: "selected" });
      bridge.emit("session-update", { conversationId: "c9" });
      bridge.emit("open-settings", null);
    });
    expect(conversation).toEqual(["receive selected", "follow c9"]);
    expect(appRoot()).toHaveAttribute("data-settings-open", "true");
    expect(bridge.named("is_fullscreen").length).toBeGreaterThan(0);
  });

  it("translates again, without a click, what failed for want of the account once it comes back", async () => {
    const account = { id: "a1", email: "mina@example.com", nickname: "Mina", hasPassword: true, banned: false, bannedReason: null };
    let signedIn = false;
    let reachable = true;
    const failures: Record<string, unknown> = {
      "not signed in": { code: "signed_out", detail: null },
      "out of reach": { code: "network", detail: "connection refused" },
      "too long": { code: "too_long", detail: null },
    };
    start({
      account_status: () => {
        if (!reachable) throw { code: "server_unreachable", detail: "connection refused" };
        return signedIn ? account : null;
      },
      translate: ({ text }) => {
        if (!signedIn) throw failures[text as string];
        if (!reachable) throw failures["out of reach"];
        return `[ko] ${text}`;
      },
      save_conversation: () => null,
      copy_text: () => null,
    });
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    const { send } = useConversationStore.getState();
    await act(async () => {
      for (const text of Object.keys(failures)) await send(text, "ai");
    });
    const shown = () => useConversationStore.getState().messages.map((m) => [m.original, m.translation, m.error?.code ?? null]);
    expect(shown()).toEqual([
      ["not signed in", "", "signed_out"],
      ["out of reach", "", "network"],
      ["too long", "", "too_long"],
    ]);

    // Signed in: what failed signed out or out of reach is translated again.
    signedIn = true;
    await act(async () => useAppStore.getState().signedIn(account));
    await vi.waitFor(() =>
      expect(shown()).toEqual([
        ["not signed in", "[ko] not signed in", null],
        ["out of reach", "[ko] out of reach", null],
        ["too long", "", "too_long"],
      ]),
    );

    // The service out of reach, and then answering again.
    reachable = false;
    await act(async () => void (await send("later", "ai")));
    await act(async () => useAppStore.getState().refreshAccount());
    expect(shown().at(-1)).toEqual(["later", "", "network"]);
    reachable = true;
    await act(async () => useAppStore.getState().refreshAccount());
    await vi.waitFor(() => expect(shown().at(-1)).toEqual(["later", "[ko] later", null]));
  });

  it("translates again what failed out of reach as soon as another translation gets through, without focus or a click", async () => {
    let reachable = false;
    start({
      translate: ({ text }) => {
        if (!reachable) throw { code: "network", detail: "connection refused" };
        return `[ko] ${text}`;
      },
      save_conversation: () => null,
      copy_text: () => null,
    });
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    useConversationStore.setState({ messages: [] });
    const { send } = useConversationStore.getState();
    await act(async () => void (await send("during the outage", "ai")));
    const shown = () => useConversationStore.getState().messages.map((m) => [m.original, m.translation, m.error?.code ?? null]);
    expect(shown()).toEqual([["during the outage", "", "network"]]);
    reachable = true;
    await act(async () => void (await send("after it", "ai")));
    await vi.waitFor(() =>
      expect(shown()).toEqual([
        ["during the outage", "[ko] during the outage", null],
        ["after it", "[ko] after it", null],
      ]),
    );
  });

  it("refreshes the sessions every 5 seconds while following", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    start();
    await vi.waitFor(() => expect(appRoot()).toBeInTheDocument());
    act(() => vi.advanceTimersByTime(SESSION_REFRESH_MS));
    expect(conversation).toEqual([]);
    act(() => void useAppStore.setState({ settings: { ...sampleSettings, followsSessions: true } }));
    act(() => vi.advanceTimersByTime(SESSION_REFRESH_MS * 2));
    expect(conversation).toEqual(["refreshSessions", "refreshSessions"]);
  });
});
