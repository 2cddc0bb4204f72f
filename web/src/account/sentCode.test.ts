import { describe, expect, it } from "vitest";
import { fieldsWithSentCode, forgetSentCode, keepSentCode, readSentCode, SENT_CODE_KEY, type SentCode } from "./sentCode";
import { initialSignIn } from "./signIn";

function memory(initial?: string) {
  const items = new Map<string, string>(initial === undefined ? [] : [[SENT_CODE_KEY, initial]]);
  const storage = {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
    removeItem: (k: string) => void items.delete(k),
  } as Storage;
  return { items, of: () => storage };
}
const broken = () => {
  throw new Error("storage unavailable");
};

const sent: SentCode = { email: "ann@example.com", mode: "signUp", at: 1_000_000 };

describe("the sent sign-in code kept across pages", () => {
  it.each<[string, string | undefined, number, SentCode | null]>([
    ["just sent", JSON.stringify(sent), 1_000_000, sent],
    ["59 s later", JSON.stringify(sent), 1_059_999, sent],
    ["its minute over", JSON.stringify(sent), 1_060_000, null],
    ["sent in the future (clock turned back)", JSON.stringify(sent), 999_000, null],
    ["nothing kept", undefined, 1_000_000, null],
    ["not JSON", "{", 1_000_000, null],
    ["an unknown mode", JSON.stringify({ ...sent, mode: "other" }), 1_000_000, null],
    ["no address", JSON.stringify({ ...sent, email: "" }), 1_000_000, null],
    ["a time that is no number", JSON.stringify({ ...sent, at: "1000000" }), 1_000_000, null],
    ["not an object", "[1]", 1_000_000, null],
  ])("%s", (_name, stored, now, expected) => {
    expect(readSentCode(memory(stored).of, now)).toEqual(expected);
  });

  it("is written, read back and forgotten; unavailable storage reads as none and throws nothing", () => {
    const store = memory();
    keepSentCode(sent, store.of);
    expect(readSentCode(store.of, sent.at + 1_000)).toEqual(sent);
    forgetSentCode(store.of);
    expect(store.items.size).toBe(0);
    expect(readSentCode(broken, sent.at)).toBeNull();
    expect(() => keepSentCode(sent, broken)).not.toThrow();
    expect(() => forgetSentCode(broken)).not.toThrow();
  });

  it.each<[string, SentCode | null, object]>([
    ["none", null, initialSignIn],
    ["for a sign-in", { ...sent, mode: "signIn" }, { ...initialSignIn, mode: "signIn", method: "code", email: sent.email, codeSentTo: sent.email }],
    ["for a new account", sent, { ...initialSignIn, mode: "signUp", email: sent.email, codeSentTo: sent.email }],
    ["for a new password", { ...sent, mode: "reset" }, { ...initialSignIn, mode: "reset", email: sent.email, codeSentTo: sent.email }],
  ])("the form starts where it was: %s", (_name, code, fields) => {
    expect(fieldsWithSentCode(code)).toEqual(fields);
  });
});
