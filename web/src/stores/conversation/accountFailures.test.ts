import { describe, expect, it } from "vitest";
import { waitsForAccount } from "./accountFailures";

describe("waitsForAccount", () => {
  it.each([
    ["signed out", { code: "signed_out", detail: null }, true],
    ["the service out of reach", { code: "network", detail: "connection refused" }, true],
    ["the service busy", { code: "busy", detail: "req-1" }, false],
    ["a text too long", { code: "too_long", detail: null }, false],
    ["cancelled", { code: "cancelled", detail: null }, false],
    ["no failure", null, false],
    ["no failure known", undefined, false],
  ])("%s", (_name, error, expected) => {
    expect(waitsForAccount(error)).toBe(expected);
  });
});
