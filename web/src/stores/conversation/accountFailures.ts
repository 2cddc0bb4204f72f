// Failures that the account's return mends: this computer was signed out, or
// the service was out of reach. Such translations are tried again, without a
// click, once the account answers.
import type { CommandError } from "../../backend/errors";

const ACCOUNT_FAILURES = new Set(["signed_out", "network"]);

export function waitsForAccount(error: CommandError | null | undefined): boolean {
  return !!error && ACCOUNT_FAILURES.has(error.code);
}
