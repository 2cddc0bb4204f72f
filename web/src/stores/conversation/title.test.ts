import { describe, expect, it } from "vitest";
import { conversationTitle } from "./title";

describe("conversationTitle", () => {
  it.each([
    ["40 characters become 32 and an ellipsis", "a".repeat(40), `${"a".repeat(32)}…`],
    ["32 characters stay", "b".repeat(32), "b".repeat(32)],
    ["backticks, asterisks and hashes are removed", "## **Fix** the `build`", "Fix the build"],
    ["only the first line", "first line\nsecond", "first line"],
    ["code points, not units", "😀".repeat(33), `${"😀".repeat(32)}…`],
    ["a first line of a megabyte", "y".repeat(1 << 20), `${"y".repeat(32)}…`],
    ["a long first line of marks before its words", `${"*".repeat(300)}words`, "words"],
  ])("%s", (_name, original, title) => {
    expect(conversationTitle(null, [{ original }, { original: "other" }])).toBe(title);
  });

  it("takes the session's title when there is one", () => {
    expect(conversationTitle({ agent: "codex", id: "1", title: "Session title" }, [{ original: "text" }])).toBe("Session title");
  });
});
