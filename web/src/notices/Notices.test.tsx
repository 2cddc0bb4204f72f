import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Announcement } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { commandError, fakeBackend, settle } from "../test/fakeBackend";
import { DISMISSED_KEY } from "./dismissed";
import { NOTICE_INTERVAL, Notices } from "./Notices";

vi.mock("../backend", async (original) => {
  const { fakeBackend } = await import("../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const byLanguage: Record<string, Announcement[]> = {
  en: [
    { id: "a", title: "Maintenance", body: "Sunday 02:00\nfor an hour", startsAt: "2026-12-01T00:00:00.000Z" },
    { id: "b", title: "New languages", body: "Thai", startsAt: "2026-12-02T00:00:00.000Z" },
  ],
  ko: [
    { id: "a", title: "점검 안내", body: "일요일", startsAt: "2026-12-01T00:00:00.000Z" },
    { id: "b", title: "새 언어", body: "태국어", startsAt: "2026-12-02T00:00:00.000Z" },
  ],
};

beforeEach(() => {
  fakeBackend.reset();
  localStorage.clear();
  useAppStore.setState({ ...initialAppState, ready: true, interfaceLanguage: "en", account: null });
  fakeBackend.on("announcements", (language: string) => byLanguage[language]);
});

afterEach(() => vi.useRealTimers());

const titles = () => screen.queryAllByRole("heading").map((h) => h.textContent);

describe("Notices", () => {
  it("shows the announcements in order with their line breaks", async () => {
    render(<Notices />);
    await settle();
    expect(titles()).toEqual(["Maintenance", "New languages"]);
    expect(screen.getByText(/Sunday 02:00/).textContent).toBe("Sunday 02:00\nfor an hour");
    expect(fakeBackend.named("announcements")).toEqual([["en"]]);
  });

  it("keeps a dismissal by id across a language change and a new view", async () => {
    const { unmount } = render(<Notices />);
    await settle();
    await userEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]);
    expect(titles()).toEqual(["New languages"]);
    expect(JSON.parse(localStorage.getItem(DISMISSED_KEY)!)).toEqual(["a"]);
    act(() => useAppStore.setState({ interfaceLanguage: "ko" }));
    await settle();
    expect(fakeBackend.named("announcements")).toEqual([["en"], ["ko"]]);
    expect(titles()).toEqual(["새 언어"]);
    unmount();
    render(<Notices />);
    await settle();
    expect(titles()).toEqual(["새 언어"]);
  });

  it("counts unreadable storage as nothing dismissed", async () => {
    localStorage.setItem(DISMISSED_KEY, "{broken");
    render(<Notices />);
    await settle();
    expect(titles()).toEqual(["Maintenance", "New languages"]);
  });

  it("fetches again every 30 minutes and when the signed-in state changes; a failure keeps what is shown", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Notices />);
    await settle();
    fakeBackend.on("announcements", () => {
      throw commandError("server_unreachable");
    });
    await act(async () => void vi.advanceTimersByTime(NOTICE_INTERVAL));
    await settle();
    expect(fakeBackend.named("announcements")).toHaveLength(2);
    expect(titles()).toEqual(["Maintenance", "New languages"]);
    fakeBackend.on("announcements", () => byLanguage.en.slice(1));
    act(() => useAppStore.setState({ account: { id: "u", email: "a@b.c", nickname: "A", hasPassword: true, banned: false, bannedReason: null } }));
    await settle();
    expect(fakeBackend.named("announcements")).toHaveLength(3);
    expect(titles()).toEqual(["New languages"]);
  });
});
