// Which banner stands above the message box; the first case that holds wins.
import type { CommandError } from "../backend/errors";
import type { AccountView } from "../backend/types";

export type BannerCase =
  | { kind: "unreachable"; failure: CommandError }
  | { kind: "banned"; reason: string }
  | { kind: "signIn" }
  | { kind: "setUp" }
  | null;

// `failure`: why the saved sign-in could not be checked, if it could not.
export function bannerCase(
  serviceReady: boolean,
  provider: string,
  account: AccountView | null | undefined,
  failure: CommandError | null = null,
): BannerCase {
  // The account is unknown because the service did not answer: that, not a
  // sign-in, is what stands in the way.
  if (serviceReady && provider === "hosted" && account === undefined && failure) return { kind: "unreachable", failure };
  if (serviceReady) {
    return provider === "hosted" && account?.banned ? { kind: "banned", reason: bannedReason(account.bannedReason) } : null;
  }
  return provider === "hosted" ? { kind: "signIn" } : { kind: "setUp" };
}

// The banner's text brings its own full stop.
export function bannedReason(reason: string | null | undefined): string {
  return (reason ?? "").replace(/[\s.!?。．！？]+$/u, "");
}
