import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Words, words } from "./Words";

// The rendered text with "|" where a line may break between phrases and
// [brackets] round what never breaks.
function marked(node: ReturnType<typeof render>["container"]): string {
  const copy = node.cloneNode(true) as HTMLElement;
  copy.querySelectorAll("wbr").forEach((w) => w.replaceWith("|"));
  copy.querySelectorAll(".whitespace-nowrap").forEach((s) => s.replaceWith(`[${s.textContent}]`));
  return copy.textContent ?? "";
}

describe("Words", () => {
  it.each([
    ["Japanese, between phrases", "Claude Codeのセッションがここに表示されます。", "[Claude Code]の|セッションがここに|表示されます。", true],
    ["a Japanese hint", "翻訳したテキストは含まれません。", "翻訳した|テキストは|含まれません。", true],
    ["English, as it is but the name", "Your Claude Code sessions will be listed here.", "Your [Claude Code] sessions will be listed here.", false],
    ["Korean, to its own word breaking", "Claude Code 세션이 여기에 표시됩니다.", "[Claude Code] 세션이 여기에 표시됩니다.", false],
    ["Chinese, with no kana", "你的 Claude Code 会话会显示在这里。", "你的 [Claude Code] 会话会显示在这里。", false],
    ["a text without a name", "Dismiss", "Dismiss", false],
  ])("%s", (_name, text, expected, keepsWords) => {
    const { container } = render(<p>{<Words text={text} />}</p>);
    expect(container.textContent).toBe(text);
    expect(marked(container)).toBe(expected);
    expect(container.querySelector(".break-keep") !== null).toBe(keepsWords);
  });

  it("turns the texts among children into words and leaves elements alone", () => {
    const { container } = render(<p>{words(["設定を開いてください。", <b key="b">x</b>])}</p>);
    expect(marked(container)).toBe("設定を|開いてください。x");
    expect(container.querySelector("b")?.textContent).toBe("x");
  });
});
