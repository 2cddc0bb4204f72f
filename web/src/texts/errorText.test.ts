import { describe, expect, it } from "vitest";
import { toCommandError } from "../backend/errors";
import { en } from "./en";
import { errorText } from "./errorText";
import { textsFor } from "./useTexts";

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
    // The connection's own words are the log's, not the reader's.
    ["the service out of reach", { code: "server_unreachable", detail: "Failed to connect to 127.0.0.1 port 18787 after 0 ms: Couldn't connect to server" }, { code: "server_unreachable", detail: "Failed to connect to 127.0.0.1 port 18787 after 0 ms: Couldn't connect to server" }, en.errors.server_unreachable],
    ["the translation service out of reach", { code: "network", detail: "Could not resolve host: api.example.com" }, { code: "network", detail: "Could not resolve host: api.example.com" }, en.errors.network],
    ["the update server out of reach", { code: "update_network", detail: "error sending request" }, { code: "update_network", detail: "error sending request" }, en.errors.update_network],
  ])("%s", (_name, rejection, error, text) => {
    expect(toCommandError(rejection)).toEqual(error);
    expect(errorText(en, rejection)).toBe(text);
    expect(errorText(en, rejection)).not.toMatch(/\[object Object\]|undefined/);
  });

  it.each(["ja", "ko", "zh-Hans"] as const)("%s says an unreachable service in its own words alone", (language) => {
    const texts = textsFor(language);
    const text = errorText(texts, { code: "server_unreachable", detail: "Failed to connect to 127.0.0.1 port 18787 after 0 ms: Couldn't connect to server" });
    expect(text).toBe(texts.errors.server_unreachable);
    expect(text).not.toMatch(/[A-Za-z]{3,} [A-Za-z]{2,}/);
  });
});
