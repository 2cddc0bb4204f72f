import { describe, expect, it } from "vitest";
import { message } from "../../test/messages";
import { translationState } from "./working";

describe("translationState", () => {
  it.each([
    ["nothing", [], false, false],
    ["idle messages", [message(), message()], false, false],
    ["a message being translated", [message(), message({ working: true })], true, true],
    ["an own-words answer being translated", [message({ answering: true }), message()], false, true],
    ["both", [message({ answering: true }), message({ working: true })], true, true],
  ])("%s", (_name, messages, working, translating) => {
    expect(translationState(messages)).toEqual({ working, translating });
  });

  it("answers again for the same list without reading it", () => {
    const list = [message({ working: true })];
    const first = translationState(list);
    expect(translationState(list)).toBe(first);
    // A new list is read anew.
    expect(translationState([message()])).toEqual({ working: false, translating: false });
  });
});
