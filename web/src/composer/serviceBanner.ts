// Which banner stands above the message box; the first case that holds wins.
import type { AccountView } from "../backend/types";

export type BannerCase = { kind: "banned"; reason: string } | { kind: "signIn" } | { kind: "setUp" } | null;

export function bannerCase(serviceReady: boolean, provider: string, account: AccountView | null | undefined): BannerCase {
  if (serviceReady) {
    return provider === "hosted" && account?.banned ? { kind: "banned", reason: bannedReason(account.bannedReason) } : null;
  }
  return provider === "hosted" ? { kind: "signIn" } : { kind: "setUp" };
}

// The banner's text brings its own full stop.
export function bannedReason(reason: string | null | undefined): string {
  return (reason ?? "").replace(/[\s.!?。．！？]+$/u, "");
}
