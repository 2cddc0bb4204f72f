import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../App";
import type { SaveState } from "../backend";
import { initialAppState, useAppStore } from "../stores/app";
import { useConversationStore } from "../stores/conversation/store";
import { initialSaveState, useSaveStateStore } from "../stores/saveState";
import { installFakeBridge, sampleBootstrap, sampleSettings } from "../test/fakeBridge";
import { textTables } from "../texts/tables";
import { saveFailureText } from "./saveFailureText";

let bridge: ReturnType<typeof installFakeBridge>;

async function start(language: string, atStart: SaveState = initialSaveState) {
  bridge = installFakeBridge({
    bootstrap: () => ({ ...sampleBootstrap(), interfaceLanguage: language, settings: { ...sampleSettings, interfaceLanguage: language } }),
    account_status: () => null,
    is_fullscreen: () => false,
    support_unread: () => 0,
    check_for_update: () => null,
    announcements: () => [],
    conversations_save_state: () => atStart,
  });
  render(<App />);
  await act(async () => {});
}

const full: SaveState = { failing: true, reason: "full", detail: "No space left on device" };

beforeEach(() => {
  useAppStore.setState(initialAppState);
  useSaveStateStore.setState({ state: initialSaveState, told: 0 });
  useConversationStore.setState({ hydrate: async () => {}, attach: async () => {} });
});
afterEach(() => bridge?.remove());

describe("SaveFailureNotice", () => {
  it("says in the user's language why conversations cannot be saved, until a save lands", async () => {
    await start("ja");
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => bridge.emit("conversations-save-state", full));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "ディスクの空き容量が足りないため、会話を保存できません。変更内容はKavoが保持しており",
    );
    await act(async () => bridge.emit("conversations-save-state", { failing: false, reason: null, detail: null }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("asks at start: a failure before the window opened is shown", async () => {
    await start("en", { failing: true, reason: "read_only", detail: "Read-only file system" });
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Your conversations cannot be saved because the disk is read-only. Kavo keeps your changes and saves them as soon as it can. Keep Kavo open until this message goes away.",
    );
  });
});

describe("saveFailureText", () => {
  it.each([
    ["full", "en", "Your conversations cannot be saved because the disk is full."],
    ["read_only", "ko", "디스크가 읽기 전용이어서 대화를 저장할 수 없습니다."],
    ["permission", "zh-Hans", "Kavo 没有写入数据文件夹的权限，无法保存对话。"],
    // The system's own text goes to the log, never into the user's language.
    ["other", "en", "Your conversations cannot be saved."],
    ["other", "ja", "会話を保存できません。"],
  ] as const)("%s in %s names the cause first", (reason, language, cause) => {
    const text = saveFailureText(textTables[language], { failing: true, reason, detail: "Input/output error" });
    expect(text.startsWith(cause)).toBe(true);
    expect(text.length).toBeGreaterThan(cause.length + 10);
    expect(text).not.toContain("Input/output error");
  });
});
