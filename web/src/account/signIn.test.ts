import { describe, expect, it } from "vitest";
import { canSubmit, initialSignIn, sendsOnLastDigit, submitRequest, withMode, type SignInFields } from "./signIn";

const form = (changes: Partial<SignInFields>): SignInFields => ({ ...initialSignIn, ...changes });

describe("canSubmit", () => {
  it.each<[string, Partial<SignInFields>, boolean]>([
    ["sign in: an address and a one-character password", { email: "a@b", password: "x" }, true],
    ["sign in: no @ in the address", { email: "ab", password: "secret" }, false],
    ["sign in: only spaces around the @", { email: "  @  ", password: "secret" }, true],
    ["sign in: no password", { email: "a@b" }, false],
    ["sign in by code: no code sent", { method: "code", email: "a@b", code: "123456" }, false],
    ["sign in by code: 5 digits", { method: "code", email: "a@b", code: "12345", codeSentTo: "a@b" }, false],
    ["sign in by code: 6 digits, no password needed", { method: "code", email: "a@b", code: "123456", codeSentTo: "a@b" }, true],
    ["sign in by code: letters", { method: "code", email: "a@b", code: "12345a", codeSentTo: "a@b" }, false],
    ["sign up: a one-character password", { mode: "signUp", email: "a@b", code: "123456", codeSentTo: "a@b", password: "x", nickname: "Ann" }, false],
    ["sign up: 8 characters", { mode: "signUp", email: "a@b", code: "123456", codeSentTo: "a@b", password: "12345678", nickname: "Ann" }, true],
    ["sign up: a blank nickname", { mode: "signUp", email: "a@b", code: "123456", codeSentTo: "a@b", password: "12345678", nickname: "   " }, false],
    ["sign up: no code sent", { mode: "signUp", email: "a@b", code: "123456", password: "12345678", nickname: "Ann" }, false],
    ["reset: 7 characters", { mode: "reset", email: "a@b", code: "123456", codeSentTo: "a@b", password: "1234567" }, false],
    ["reset: 8 characters", { mode: "reset", email: "a@b", code: "123456", codeSentTo: "a@b", password: "12345678" }, true],
  ])("%s", (_, changes, expected) => {
    expect(canSubmit(form(changes))).toBe(expected);
  });
});

describe("submitRequest", () => {
  it.each<[Partial<SignInFields>, object]>([
    [
      { mode: "signUp", email: " a@b ", code: "123456", nickname: " Ann ", password: " pw pw pw " },
      { command: "register", email: "a@b", code: "123456", nickname: "Ann", password: " pw pw pw ", language: "ja" },
    ],
    [{ mode: "reset", email: "a@b ", code: "654321", password: "12345678" }, { command: "resetPassword", email: "a@b", code: "654321", password: "12345678" }],
    [{ email: " a@b", password: "x" }, { command: "signInWithPassword", email: "a@b", password: "x" }],
    [{ method: "code", email: "a@b", code: "111111" }, { command: "verifySignInCode", email: "a@b", code: "111111" }],
  ])("%o", (changes, request) => {
    expect(submitRequest(form(changes), "ja")).toEqual(request);
  });
});

describe("withMode", () => {
  it("keeps the address and the nickname and clears the rest", () => {
    const before = form({ mode: "signUp", email: "a@b", nickname: "Ann", code: "123456", password: "12345678", codeSentTo: "a@b" });
    expect(withMode(before, "signIn")).toEqual(form({ mode: "signIn", email: "a@b", nickname: "Ann" }));
  });
});

describe("sendsOnLastDigit", () => {
  it.each<[string, Partial<SignInFields>, boolean, boolean]>([
    ["sign in by code, code sent", { method: "code", codeSentTo: "a@b" }, false, true],
    ["while busy", { method: "code", codeSentTo: "a@b" }, true, false],
    ["no code sent", { method: "code" }, false, false],
    ["sign up", { mode: "signUp", codeSentTo: "a@b" }, false, false],
    ["reset", { mode: "reset", codeSentTo: "a@b" }, false, false],
  ])("%s", (_, changes, busy, expected) => {
    expect(sendsOnLastDigit(form(changes), busy)).toBe(expected);
  });
});
