import { describe, expect, it } from "vitest";
import { numberedRequest, parseNumberedList } from "./numberedList";

describe("parseNumberedList", () => {
  it.each([
    ["plain list", "1. one\n2. two\n3. three", 3, { lead: "", options: ["one", "two", "three"] }],
    ["blank lines between items", "1. one\n\n2. two\n  \n3. three\n\n", 3, { lead: "", options: ["one", "two", "three"] }],
    ["a lead before the list", "Here you go:\n1. one\n2. two", 2, { lead: "Here you go:", options: ["one", "two"] }],
    ["ideographic comma and full stop", "1、いち\n2．に\n3) san", 3, { lead: "", options: ["いち", "に", "san"] }],
    ["spaces around numbers and marks", "  1 .  one  \n2 )two", 2, { lead: "", options: ["one", "two"] }],
    ["a skipped number", "1. one\n3. three", 2, null],
    ["numbers out of order", "2. two\n1. one", 2, null],
    ["text after the last item", "1. one\n2. two\nthat is all", 2, null],
    ["too few items", "1. one", 2, null],
    ["an item without text", "1. one\n2. ", 2, null],
    ["a wrong mark", "1: one\n2: two", 2, null],
  ])("%s", (_name, text, n, expected) => {
    expect(parseNumberedList(text, n)).toEqual(expected);
  });

  it("writes a batch request one collapsed line per text", () => {
    expect(numberedRequest(["ls  -la\n/tmp", " read  file "])).toBe("1. ls -la /tmp\n2. read file");
  });
});
