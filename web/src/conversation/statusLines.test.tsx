import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { message } from "../test/messages";
import { AgentStatus, SPINNER_FRAMES } from "./AgentStatus";
import { setApp } from "./testScope";
import { TranslationStatusLine } from "./TranslationStatus";

beforeEach(() => {
  setApp();
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2026-12-14T10:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());

describe("AgentStatus", () => {
  it("turns Claude Code's spinner every 120 ms and counts the time every second", () => {
    render(<AgentStatus agent="claude-code" since="2026-12-14T09:58:45.000Z" currentTask={null} />);
    const status = screen.getByRole("status");
    expect(status).toHaveTextContent(`${SPINNER_FRAMES[0]}Working…(1m 15s)`);
    act(() => vi.advanceTimersByTime(120));
    expect(status).toHaveTextContent(SPINNER_FRAMES[1]);
    act(() => vi.advanceTimersByTime(120 * 9));
    expect(status).toHaveTextContent(SPINNER_FRAMES[0]);
    act(() => vi.advanceTimersByTime(1000 - 120 * 10 + 1000));
    expect(status).toHaveTextContent("(1m 17s)");
  });

  it("names Claude Code's task in progress, in its language", () => {
    render(<AgentStatus agent="claude-code" since="2026-12-14T09:59:01.000Z" currentTask="테스트 작성" taskLang="ko" />);
    expect(screen.getByText("테스트 작성…")).toHaveAttribute("lang", "ko");
    expect(screen.getByRole("status")).toHaveTextContent("(59s)");
  });

  it.each([
    ["en", "Working…(11h 30m)"],
    ["ja", "作業中…（11時間30分）"],
    ["ko", "작업 중…(11시간 30분)"],
    ["zh-Hans", "工作中…（11 小时 30 分）"],
  ])("in %s puts the time in the language's own brackets", (language, text) => {
    setApp(language);
    render(<AgentStatus agent="codex" since="2026-12-13T22:30:00.000Z" currentTask={null} />);
    expect(screen.getByRole("status")).toHaveTextContent(text);
  });

  it("gives Codex a breathing mark and plain words, counting from its appearance without a valid since", () => {
    render(<AgentStatus agent="codex" since="not a date" currentTask="ignored" />);
    const status = screen.getByRole("status");
    expect(status.querySelector(".working-mark")).toHaveTextContent("•");
    expect(status).toHaveTextContent("Working…(0s)");
    act(() => vi.advanceTimersByTime(3000));
    expect(status).toHaveTextContent("(3s)");
  });
});

describe("TranslationStatus", () => {
  it("draws nothing while nothing is translated", () => {
    const { container } = render(<TranslationStatusLine messages={[message()]} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("speaks of the first working message, and shows the seconds from 2 on and the others waiting", () => {
    const messages = [
      message({ source: "a", original: "x", working: true, backlog: true }),
      message({ source: "b", original: "y", working: true }),
      message({ source: "c", original: "z", working: true }),
    ];
    render(<TranslationStatusLine messages={messages} />);
    const status = screen.getByRole("status");
    expect(status).toHaveTextContent("Translating into Korean…· 2 more waiting");
    act(() => vi.advanceTimersByTime(2000));
    expect(status).toHaveTextContent("Translating into Korean…2s · 2 more waiting");
  });

  it.each([
    ["a message typed in the window", { role: "me" as const, original: "안녕", working: true }, "Translating into English…"],
    ["backlog only", { source: "a", original: "x", working: true, backlog: true }, "Translating earlier messages into Korean…"],
  ])("words %s", (_name, fields, words) => {
    render(<TranslationStatusLine messages={[message(fields)]} />);
    expect(screen.getByRole("status")).toHaveTextContent(words);
  });
});
