import { describe, expect, it } from "vitest";
import { textAfterSend } from "./afterSend";

describe("textAfterSend", () => {
  it.each([
    ["nothing typed meanwhile", "Hello\n", "Hello\n", ""],
    ["words typed on after the sent ones", "Hello", "Hello\nAnd one more thing", "And one more thing"],
    ["only white space typed on", "Hello", "Hello  \n", ""],
    ["the box emptied meanwhile", "Hello", "", ""],
    ["the sent words changed meanwhile", "Hello", "Hullo there", "Hullo there"],
    ["a new message in place of the sent one", "Hello", "Another question", "Another question"],
  ])("%s", (_name, sent, now, kept) => {
    expect(textAfterSend(sent, now)).toBe(kept);
  });
});
