import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { afterSave, changesToSave, sentConversation } from "./savedChanges";

const a = message({ id: "a", source: "k1", original: "one", translation: "하나" });
const b = message({ id: "b", source: "k2", original: "two", translation: "둘" });
const c = message({ id: "c", source: "k3", original: "three", translation: "셋" });
const draft = message({ id: "d", role: "me", original: "초안", translation: "draft" });

describe("changesToSave", () => {
  it.each([
    ["nothing sent from this page", null, "x", [a], { kind: "whole" }],
    ["another conversation sent last", sentConversation("y", [a]), "x", [a], { kind: "whole" }],
    ["nothing changed", sentConversation("x", [a, b]), "x", [a, b], { kind: "changes", messages: [], removed: [], order: null, same: [] }],
    ["a new reply at the end", sentConversation("x", [a, b]), "x", [a, b, c], { kind: "changes", messages: [c], removed: [], order: null, same: [] }],
    ["a translation arrived", sentConversation("x", [a, b]), "x", [a, { ...b, translation: "두울" }], { kind: "changes", messages: [{ ...b, translation: "두울" }], removed: [], order: null, same: [] }],
    ["translated again into another language", sentConversation("x", [a, { ...b, language: "ko" }]), "x", [a, { ...b, language: "ja" }], { kind: "changes", messages: [{ ...b, language: "ja" }], removed: [], order: null, same: [] }],
    ["a copy that saves the same", sentConversation("x", [a, b]), "x", [a, { ...b, pictures: [], extra: undefined }], { kind: "changes", messages: [], removed: [], order: null, same: [{ ...b, pictures: [], extra: undefined }] }],
    ["one taken out", sentConversation("x", [a, b, c]), "x", [a, c], { kind: "changes", messages: [], removed: ["b"], order: null, same: [] }],
    ["a reply before the draft kept last", sentConversation("x", [a, draft]), "x", [a, c, draft], { kind: "changes", messages: [c], removed: [], order: ["a", "c", "d"], same: [] }],
    ["moved", sentConversation("x", [a, b]), "x", [b, a], { kind: "changes", messages: [], removed: [], order: ["b", "a"], same: [] }],
  ])("%s", (_name, sent, id, kept, expected) => {
    expect(changesToSave(sent, id, kept)).toEqual(expected);
  });

  it("compares extras by value", () => {
    const step = { ...a, extra: { kind: "step" as const, action: "command" as const, described: true } };
    const again = { ...a, extra: { kind: "step" as const, action: "command" as const, described: true } };
    expect(changesToSave(sentConversation("x", [step]), "x", [again])).toMatchObject({ messages: [] });
    const other = { ...a, extra: { kind: "step" as const, action: "edit" as const, described: true } };
    expect(changesToSave(sentConversation("x", [step]), "x", [other])).toMatchObject({ messages: [other] });
  });
});

describe("afterSave", () => {
  it("keeps what the program holds, in place while the order only grows", () => {
    const sent = sentConversation("x", [a, b]);
    const changed = { ...b, translation: "두울" };
    const kept = [a, changed, c];
    const save = changesToSave(sent, "x", kept);
    const next = afterSave(sent, "x", kept, save);
    expect(next).toBe(sent);
    expect(next.order).toEqual(["a", "b", "c"]);
    expect(next.byId.get("b")).toBe(changed);
    // Saved again without a change: nothing to send.
    expect(changesToSave(next, "x", kept)).toEqual({ kind: "changes", messages: [], removed: [], order: null, same: [] });
    const moved = [c, a, changed];
    expect(afterSave(next, "x", moved, changesToSave(next, "x", moved)).order).toEqual(["c", "a", "b"]);
  });
});
