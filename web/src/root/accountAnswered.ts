// Whether the account has just answered: a sign-in, or a look at it that got
// through (the first, or again after the service was out of reach). What
// failed for want of it is then tried again.
import type { AppState } from "../stores/app";

type AccountSide = Pick<AppState, "account" | "accountFailure">;

const answers = (state: AccountSide) => Boolean(state.account) && state.accountFailure === null;

export function accountAnswered(state: AccountSide, previous: AccountSide): boolean {
  return answers(state) && (!answers(previous) || state.account !== previous.account);
}
