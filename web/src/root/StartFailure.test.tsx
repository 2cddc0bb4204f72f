import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { StartFailure } from "./StartFailure";

afterEach(() => {
  delete window.kavoLogFile;
  vi.restoreAllMocks();
});

describe("StartFailure", () => {
  it.each([
    ["en-US", "~/.local/state/app.kavo.desktop/logs/kavo.log", "Kavo could not start. Its log is in ~/.local/state/app.kavo.desktop/logs/kavo.log"],
    ["ko-KR", "/var/state/app.kavo.dev/logs/kavo.log", "Kavo를 시작할 수 없습니다. 로그는 /var/state/app.kavo.dev/logs/kavo.log에 있습니다."],
    ["zh-CN", "/var/state/app.kavo.dev/logs/kavo.log", "Kavo 无法启动。日志位于 /var/state/app.kavo.dev/logs/kavo.log"],
    ["en-US", null, "Kavo could not start."],
    ["ja-JP", null, "Kavo を起動できませんでした。"],
    ["en-US", "", "Kavo could not start."],
  ])("in %s with the log at %j", (language, log, text) => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue([language]);
    window.kavoLogFile = log;
    render(<StartFailure />);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
  });

  it("names no path the program did not give", () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["en"]);
    render(<StartFailure />);
    expect(screen.getByRole("alert").textContent).toBe("Kavo could not start.");
  });
});
