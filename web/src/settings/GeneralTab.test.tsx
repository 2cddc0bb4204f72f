import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { installFakeBridge } from "../test/fakeBridge";
import { GeneralTab } from "./GeneralTab";
import { appState, fakeProgram, renderWithKit, tearDown } from "./testing";
import { UsageSection } from "./UsageSection";

let bridge: ReturnType<typeof installFakeBridge> | undefined;
afterEach(() => {
  tearDown(bridge);
  vi.restoreAllMocks();
});

const counts = { requests: 12345, sent: 1234567, received: 987654 };

describe("UsageSection", () => {
  it.each([
    ["en-US", "12,345 requests · 1,234,567 characters sent · 987,654 received"],
    ["ko-KR", "12,345 requests · 1,234,567 characters sent · 987,654 received"],
    ["de-DE", "12.345 requests · 1.234.567 characters sent · 987.654 received"],
  ])("writes the numbers grouped as %s does", async (locale, line) => {
    vi.spyOn(navigator, "language", "get").mockReturnValue(locale);
    bridge = fakeProgram({ usage: () => ({ today: counts, month: counts }) });
    appState();
    renderWithKit(<UsageSection active />);
    expect(await screen.findAllByText(line)).toHaveLength(2);
  });

  it("writes the Korean line with Korean grouping", async () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("ko-KR");
    bridge = fakeProgram({ usage: () => ({ today: counts, month: { requests: 1, sent: 2, received: 3 } }) });
    appState({ interfaceLanguage: "ko" });
    renderWithKit(<UsageSection active />);
    expect(await screen.findByText("요청 12,345회 · 1,234,567자 보냄 · 987,654자 받음")).toBeInTheDocument();
    expect(screen.getByText("요청 1회 · 2자 보냄 · 3자 받음")).toBeInTheDocument();
  });

  it("shows the labels alone after a failure, and asks only while active", async () => {
    bridge = fakeProgram({
      usage: () => {
        throw { code: "storage", detail: null };
      },
    });
    appState();
    const { rerender } = renderWithKit(<UsageSection active={false} />);
    expect(bridge.named("usage")).toHaveLength(0);
    rerender(<UsageSection active />);
    await waitFor(() => expect(bridge!.named("usage")).toHaveLength(1));
    expect(screen.getByText("Today")).toBeInTheDocument();
    expect(screen.getByText("Last 30 days")).toBeInTheDocument();
    expect(screen.queryByText(/requests/)).toBeNull();
  });
});

describe("GeneralTab", () => {
  it("warns when the user's language is the AI's, and names the languages in the rows", async () => {
    bridge = fakeProgram();
    appState({ settings: { nativeLanguage: "en", aiLanguage: "en" } });
    renderWithKit(<GeneralTab active={false} />);
    expect(screen.getByText("The AI already works in English. Choose the language you write in.")).toBeInTheDocument();
    act(() => appState({ settings: { nativeLanguage: "ja", aiLanguage: "en" } }));
    expect(screen.queryByText(/already works in English/)).toBeNull();
    expect(screen.getByRole("combobox", { name: "My language" })).toHaveTextContent("日本語");
    expect(screen.getByText("Copy the English version of my message automatically")).toBeInTheDocument();
    expect(screen.getByText(/each reply appears here in Japanese/)).toBeInTheDocument();
  });

  it.each([
    ["Show replies from Claude Code and Codex automatically", "followsSessions", true],
    ["Copy the English version of my message automatically", "copiesTranslation", false],
    ["Keep the window above other apps", "staysOnTop", true],
    ["Open at login", "opensAtLogin", true],
  ])("the switch %s saves %s", async (name, key, value) => {
    const user = userEvent.setup();
    bridge = fakeProgram({ follow_sessions: () => null });
    appState({ settings: { followsSessions: false, copiesTranslation: true, staysOnTop: false, opensAtLogin: false } });
    renderWithKit(<GeneralTab active={false} />);
    await user.click(screen.getByRole("switch", { name }));
    await waitFor(() => expect(bridge!.named("update_settings")).toHaveLength(1));
    expect(bridge!.named("update_settings")[0].args).toMatchObject({ settings: { [key]: value } });
    expect(screen.getByRole("switch", { name })).toHaveAttribute("aria-checked", String(value));
  });

  it("puts a switch back when the program refuses the change", async () => {
    const user = userEvent.setup();
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge = fakeProgram({
      update_settings: () => {
        throw { code: "storage", detail: null };
      },
    });
    appState({ settings: { staysOnTop: false } });
    renderWithKit(<GeneralTab active={false} />);
    const toggle = screen.getByRole("switch", { name: "Keep the window above other apps" });
    await user.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute("aria-checked", "false"));
  });
});
