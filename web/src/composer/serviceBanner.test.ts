import { describe, expect, it } from "vitest";
import type { AccountView } from "../backend/types";
import { bannedReason, bannerCase } from "./serviceBanner";

const account = (banned: boolean, bannedReason: string | null = null): AccountView => ({
  id: "u1",
  email: "a@b.c",
  nickname: "A",
  hasPassword: true,
  banned,
  bannedReason,
});

describe("service banner", () => {
  it.each([
    { name: "banned hosted account", ready: true, provider: "hosted", account: account(true, "Spam."), result: { kind: "banned", reason: "Spam" } },
    { name: "ready hosted account", ready: true, provider: "hosted", account: account(false), result: null },
    { name: "ready other provider, banned account", ready: true, provider: "custom", account: account(true, "x"), result: null },
    { name: "hosted, not signed in", ready: false, provider: "hosted", account: null, result: { kind: "signIn" } },
    { name: "hosted, account unknown", ready: false, provider: "hosted", account: undefined, result: { kind: "signIn" } },
    { name: "another provider not set up", ready: false, provider: "claude", account: account(true), result: { kind: "setUp" } },
  ])("$name", ({ ready, provider, account, result }) => {
    expect(bannerCase(ready, provider, account)).toEqual(result);
  });

  const unreachable = { code: "server_unreachable", detail: "could not reach the server: Connection refused" };
  it.each([
    { name: "a saved sign-in the service did not confirm", ready: true, account: undefined, result: { kind: "unreachable", failure: unreachable } },
    { name: "an account known before the failure", ready: true, account: account(false), result: null },
    { name: "a banned account known before the failure", ready: true, account: account(true, "x"), result: { kind: "banned", reason: "x" } },
    { name: "no sign-in saved", ready: false, account: null, result: { kind: "signIn" } },
  ])("service out of reach: $name", ({ ready, account, result }) => {
    expect(bannerCase(ready, "hosted", account, unreachable)).toEqual(result);
  });

  it.each([
    { reason: "Spam.", shown: "Spam" },
    { reason: "Spam!? \n", shown: "Spam" },
    { reason: "規約違反。", shown: "規約違反" },
    { reason: "违规！？", shown: "违规" },
    { reason: "v1.2 abuse", shown: "v1.2 abuse" },
    { reason: null, shown: "" },
  ])("reason $reason", ({ reason, shown }) => {
    expect(bannedReason(reason)).toBe(shown);
  });
});
