import { describe, expect, it } from "vitest";
import { toCommandError } from "../backend/errors";
import { en } from "./en";
import { errorText } from "./errorText";

const unknown = en.errors.unknown;

describe("toCommandError and errorText", () => {
  it.each([
    ["a bare text", "command open_url missing required key url", { code: "unknown", detail: "command open_url missing required key url" }, `${unknown} (command open_url missing required key url)`],
    ["an object with a known code and no detail", { code: "clipboard", detail: null }, { code: "clipboard", detail: null }, en.errors.clipboard],
    ["a known code with an empty detail", { code: "storage", detail: "" }, { code: "storage", detail: "" }, en.errors.storage],
    ["a known code with a detail", { code: "clipboard", detail: "no display" }, { code: "clipboard", detail: "no display" }, `${en.errors.clipboard} (no display)`],
    ["an unknown code with a detail", { code: "no_such_code", detail: "req-1" }, { code: "no_such_code", detail: "req-1" }, `${unknown} (req-1)`],
    ["an unknown code without a detail", { code: "no_such_code" }, { code: "no_such_code", detail: null }, unknown],
    ["a code naming an Object member", { code: "constructor", detail: null }, { code: "constructor", detail: null }, unknown],
    ["an Error", new TypeError("x is not a function"), { code: "unknown", detail: "x is not a function" }, `${unknown} (x is not a function)`],
    ["an object without a code", { message: "m" }, { code: "unknown", detail: '{"message":"m"}' }, `${unknown} ({"message":"m"})`],
    ["a detail that is an object", { code: "internal", detail: { id: 1 } }, { code: "internal", detail: '{"id":1}' }, `${en.errors.internal} ({"id":1})`],
    ["no value at all", undefined, { code: "unknown", detail: "undefined" }, unknown],
  ])("%s", (_name, rejection, error, text) => {
    expect(toCommandError(rejection)).toEqual(error);
    expect(errorText(en, rejection)).toBe(text);
    expect(errorText(en, rejection)).not.toMatch(/\[object Object\]|undefined/);
  });
});
