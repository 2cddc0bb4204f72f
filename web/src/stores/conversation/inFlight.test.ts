import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { withoutPartial, type Flight } from "./inFlight";
import type { ConversationMessage } from "./types";

const question = (fields: Partial<ConversationMessage>, own?: { original: string; translation: string }) =>
  message({ extra: { kind: "question", call: "c", ask: "Which?", options: ["A"], multiple: false, ...(own ? { own } : {}) }, ...fields });

describe("withoutPartial", () => {
  it.each<[string, ConversationMessage, Flight | undefined, Partial<ConversationMessage>]>([
    ["a reply streaming its translation", message({ original: "Done", translation: "完", working: true }), { translationId: "x", side: "translation", before: "" }, { original: "Done", translation: "" }],
    ["a session prompt streaming its original", message({ role: "me", source: "p", original: "カー", translation: "Fix", working: true }), { translationId: "x", side: "original", before: "" }, { original: "", translation: "Fix" }],
    ["a message in a batch", message({ original: "ls", translation: "", working: true }), { translationId: "y" }, { original: "ls", translation: "" }],
    ["a message with nothing running", message({ original: "Done", translation: "完了" }), undefined, { translation: "完了" }],
    ["an own answer streaming", question({ answering: true }, { original: "Aで", translation: "With A" }), undefined, { extra: expect.objectContaining({ own: { original: "Aで", translation: "" } }) }],
    ["an own answer finished", question({ answering: false }, { original: "Aで", translation: "With A" }), undefined, { extra: expect.objectContaining({ own: { original: "Aで", translation: "With A" } }) }],
  ])("%s", (_name, m, flight, expected) => {
    const result = withoutPartial(m, flight);
    expect(result).toMatchObject(expected);
    if (JSON.stringify(result) === JSON.stringify(m)) expect(result).toBe(m);
  });
});
