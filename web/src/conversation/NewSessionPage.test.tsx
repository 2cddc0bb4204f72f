import { screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../stores/app";
import { installDomPolyfills } from "../test/domPolyfills";
import { NewSessionPage } from "./NewSessionPage";
import { renderInScope, setApp } from "./testScope";

installDomPolyfills();

function steps(): HTMLElement[] {
  return screen.getAllByRole("listitem").map((item) => item.querySelector("p + p") as HTMLElement);
}

// The page's text outside the language picker, which alone shows each
// language's own name.
function runningText(container: HTMLElement): string {
  const copy = container.cloneNode(true) as HTMLElement;
  copy.querySelectorAll('[aria-haspopup="menu"]').forEach((picker) => picker.remove());
  return copy.textContent ?? "";
}

beforeEach(() => setApp());

describe("NewSessionPage", () => {
  it.each([
    ["en", "ko", "Write in Korean and press Enter.", "The English version is copied. Paste it into Claude Code and send it."],
    ["ja", "ja", "日本語で入力して、Enterキーを押します。", "英語の訳文がコピーされます。Claude Codeに貼り付けて送信します。"],
    ["ko", "ko", "한국어로 입력하고 Enter 키를 누르세요.", "영어 번역문이 복사됩니다. Claude Code에 붙여 넣고 보내세요."],
    ["zh-Hans", "zh-Hans", "用简体中文输入，然后按 Enter。", "英文译文已复制。将其粘贴到 Claude Code 中并发送。"],
  ])("in %s names the languages in the interface's language", (ui, native, write, send) => {
    setApp(ui, { nativeLanguage: native, followsSessions: true });
    useAppStore.setState((s) => ({
      languages: [...s.languages, { code: "ja", englishName: "Japanese", nativeName: "日本語" }, { code: "zh-Hans", englishName: "Chinese (Simplified)", nativeName: "简体中文" }],
    }));
    const { container } = renderInScope(<NewSessionPage agent="claude-code" />, { session: null });
    expect(steps().map((p) => p.textContent)).toEqual([write, send, expect.any(String)]);
    const foreign = ["English", "한국어", "日本語", "简体中文"].filter((name) => name !== { en: "English", ja: "日本語", ko: "한국어", "zh-Hans": "简体中文" }[ui]);
    for (const name of foreign) expect(runningText(container)).not.toContain(name);
  });

  it("breaks Japanese step texts only between phrases", () => {
    setApp("ja", { nativeLanguage: "ja", followsSessions: true });
    useAppStore.setState((s) => ({ languages: [...s.languages, { code: "ja", englishName: "Japanese", nativeName: "日本語" }] }));
    renderInScope(<NewSessionPage agent="claude-code" />, { session: null });
    // The phrases between the places a line may break, in the element that keeps words whole.
    const phrases = steps().map((p) => {
      const kept = p.querySelector(".break-keep");
      expect(kept).not.toBeNull();
      const out = [""];
      for (const node of kept!.childNodes) {
        if (node.nodeName === "WBR") out.push("");
        else out[out.length - 1] += node.textContent;
      }
      return out;
    });
    expect(phrases).toEqual([
      ["日本語で", "入力して、", "Enterキーを", "押します。"],
      ["英語の", "訳文が", "コピーされます。", "Claude Codeに", "貼り付けて", "送信します。"],
      ["この", "ページがその", "セッションになり、", "返信が", "日本語でここに", "表示されます。"],
    ]);
    // Nor does the agent's name break at its space.
    expect(steps()[1].querySelector(".whitespace-nowrap")).toHaveTextContent(/^Claude Code$/);
  });

  it("leaves the other languages' lines to the engine", () => {
    setApp("ko", { followsSessions: true });
    renderInScope(<NewSessionPage agent="claude-code" />, { session: null });
    for (const p of steps()) expect(p.querySelector("wbr")).toBeNull();
  });
});
