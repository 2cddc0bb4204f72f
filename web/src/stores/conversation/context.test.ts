import { describe, expect, it } from "vitest";
import { message, step } from "../../test/messages";
import { buildContext } from "./context";

describe("buildContext", () => {
  const earlier = [
    message({ role: "ai", original: "dropped: seventh back", translation: "x" }),
    message({ role: "me", original: "わたし1", translation: "me one" }),
    message({ role: "ai", original: "untranslated", translation: "" }),
    message({ role: "ai", original: "step", translation: "ステップ", extra: step() }),
    message({ role: "ai", original: "answer two", translation: "こたえ2" }),
    message({ role: "ai", original: "queued", translation: "", working: true }),
    message({ role: "me", original: "わたし3", translation: "me three" }),
  ];
  const target = message({ role: "ai", original: "now" });
  const messages = [...earlier, target];

  it.each([
    [
      "ai",
      [
        { speaker: "user", text: "わたし1" },
        { speaker: "assistant", text: "こたえ2" },
        { speaker: "user", text: "わたし3" },
      ],
    ],
    [
      "me",
      [
        { speaker: "user", text: "me one" },
        { speaker: "assistant", text: "answer two" },
        { speaker: "user", text: "me three" },
      ],
    ],
  ] as const)("six earlier messages, two untranslated and one with an extra, give three turns in the target language (%s)", (role, turns) => {
    expect(buildContext(messages, messages.length - 1, role)).toEqual(turns);
  });

  it("cuts a turn at 1200 UTF-16 units and drops empty turns", () => {
    const long = "😀".repeat(700);
    const list = [message({ role: "me", original: long, translation: "t" }), message({ role: "me", original: "", translation: "p" }), target];
    const turns = buildContext(list, 2, "ai");
    expect(turns).toHaveLength(1);
    expect(turns[0].text.length).toBe(1200);
  });

  it("sends nothing for the first message", () => {
    expect(buildContext([target], 0, "ai")).toEqual([]);
  });
});
