import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../stores/app";
import { useConversationStore } from "../stores/conversation/store";
import { OpenFailureNotice } from "./OpenFailureNotice";

const damaged = { code: "storage", detail: "unknown variant `robot`, expected `me` or `ai` at line 1 column 152" };

const initial = useConversationStore.getState();
beforeEach(() => useAppStore.setState({ ...initialAppState, ready: true, interfaceLanguage: "ja" }));
afterEach(() => {
  useConversationStore.setState(initial, true);
  vi.restoreAllMocks();
});

describe("OpenFailureNotice", () => {
  it("says what failed in the user's language, breaking Japanese between phrases, and leaves the detail to the log", () => {
    const log = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<OpenFailureNotice />);
    act(() => useConversationStore.setState({ openFailure: damaged }));
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe("ファイルを読み込めないか、保存できませんでした。");
    // Phrase by phrase: a line breaks only where a <wbr> stands.
    const phrases = alert.querySelector("span.break-keep");
    expect(phrases).not.toBeNull();
    expect([...phrases!.childNodes].filter((n) => n.nodeName === "WBR").length).toBeGreaterThan(0);
    expect(phrases!.textContent).toContain("保存できませんでした");
    expect([...phrases!.childNodes].map((n) => n.textContent)).not.toContain("でした。");
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0].join(" ")).toContain(damaged.detail);
    // Drawn again, it is not logged again.
    act(() => useAppStore.setState({ interfaceLanguage: "en" }));
    expect(screen.getByRole("alert").textContent).toBe("A file could not be read or saved.");
    expect(log).toHaveBeenCalledTimes(1);
  });
});
