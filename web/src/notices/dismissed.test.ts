import { describe, expect, it } from "vitest";
import { DISMISSED_KEY, readDismissed, shownNotices, withDismissed, writeDismissed } from "./dismissed";

const stored = (value: string | null) => ({ getItem: (key: string) => (key === DISMISSED_KEY ? value : null) });

describe("dismissed notices", () => {
  it.each([
    { name: "missing", value: null, ids: [] },
    { name: "unreadable", value: "{not json", ids: [] },
    { name: "not an array", value: '{"a":1}', ids: [] },
    { name: "a list", value: '["a","b"]', ids: ["a", "b"] },
    { name: "a list with foreign values", value: '["a",3,null,"b"]', ids: ["a", "b"] },
  ])("reads $name content", ({ value, ids }) => {
    expect(readDismissed(stored(value))).toEqual(ids);
  });

  it("counts storage that throws as none", () => {
    expect(readDismissed({ getItem: () => { throw new Error("denied"); } })).toEqual([]);
    expect(readDismissed(null)).toEqual([]);
  });

  it("keeps the last 50: the 51st forgets the first", () => {
    let ids: string[] = [];
    for (let i = 1; i <= 51; i++) ids = withDismissed(ids, `n${i}`);
    expect(ids).toHaveLength(50);
    expect(ids[0]).toBe("n2");
    expect(ids[49]).toBe("n51");
  });

  it("ignores a failed write", () => {
    expect(() => writeDismissed({ setItem: () => { throw new Error("full"); } }, ["a"])).not.toThrow();
  });

  it("hides by id, whatever the language of the text", () => {
    const notices = [
      { id: "a", title: "공지", body: "", startsAt: "" },
      { id: "b", title: "Notice", body: "", startsAt: "" },
    ];
    expect(shownNotices(notices, ["a"]).map((n) => n.id)).toEqual(["b"]);
  });
});
