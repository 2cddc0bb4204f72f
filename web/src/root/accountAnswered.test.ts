import { describe, expect, it } from "vitest";
import type { AccountView } from "../backend/types";
import { accountAnswered } from "./accountAnswered";

const mina: AccountView = { id: "a1", email: "mina@example.com", nickname: "Mina", hasPassword: true, banned: false, bannedReason: null };
const again: AccountView = { ...mina };
const unreachable = { code: "server_unreachable", detail: null };

describe("accountAnswered", () => {
  it.each([
    ["a sign-in", { account: null, accountFailure: null }, { account: mina, accountFailure: null }, true],
    ["the first look at a saved sign-in", { account: undefined, accountFailure: null }, { account: mina, accountFailure: null }, true],
    ["a look that gets through after the service was out of reach", { account: undefined, accountFailure: unreachable }, { account: mina, accountFailure: null }, true],
    ["the same, the account known from before", { account: mina, accountFailure: unreachable }, { account: again, accountFailure: null }, true],
    ["another look that gets through", { account: mina, accountFailure: null }, { account: again, accountFailure: null }, true],
    ["nothing changed about the account", { account: mina, accountFailure: null }, { account: mina, accountFailure: null }, false],
    ["a look that fails", { account: mina, accountFailure: null }, { account: mina, accountFailure: unreachable }, false],
    ["a sign-out", { account: mina, accountFailure: null }, { account: null, accountFailure: null }, false],
    ["a look that says signed out", { account: undefined, accountFailure: null }, { account: null, accountFailure: null }, false],
  ])("%s", (_name, previous, state, expected) => {
    expect(accountAnswered(state as never, previous as never)).toBe(expected);
  });
});
