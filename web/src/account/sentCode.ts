// The sign-in code just mailed: to which address, for what, and when. Kept in
// the page's storage for its minute, since the window (and the form in it)
// is built anew each time it is shown: the code already mailed can still be
// typed, and a second is not asked for before the wait is over.
import { initialSignIn, RESEND_WAIT, type SignInFields, type SignInMode } from "./signIn";

export const SENT_CODE_KEY = "kavo.sentCode";

export interface SentCode {
  email: string;
  mode: SignInMode;
  // When it was sent, in epoch milliseconds.
  at: number;
}

type StorageOf = () => Pick<Storage, "getItem" | "setItem" | "removeItem">;
const pageStorage: StorageOf = () => window.localStorage;

const MODES: readonly string[] = ["signIn", "signUp", "reset"] satisfies SignInMode[];

function parsed(text: string | null): SentCode | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { email, mode, at } = value as Record<string, unknown>;
  if (typeof email !== "string" || email === "" || typeof mode !== "string" || !MODES.includes(mode)) return null;
  if (typeof at !== "number" || !Number.isFinite(at)) return null;
  return { email, mode: mode as SignInMode, at };
}

// The code sent less than a minute ago, if any; unavailable storage reads as none.
export function readSentCode(storage: StorageOf = pageStorage, now: number = Date.now()): SentCode | null {
  let sent: SentCode | null;
  try {
    sent = parsed(storage().getItem(SENT_CODE_KEY));
  } catch {
    return null;
  }
  if (!sent || now < sent.at || now - sent.at >= RESEND_WAIT * 1000) return null;
  return sent;
}

// A failed write keeps it for this page only, as the countdown is.
export function keepSentCode(sent: SentCode, storage: StorageOf = pageStorage): void {
  try {
    storage().setItem(SENT_CODE_KEY, JSON.stringify(sent));
  } catch {
    // kept in this page only
  }
}

export function forgetSentCode(storage: StorageOf = pageStorage): void {
  try {
    storage().removeItem(SENT_CODE_KEY);
  } catch {
    // nothing kept
  }
}

// The form as it stood when the code was sent: its mode, the address, and a
// sign-in by that code.
export function fieldsWithSentCode(sent: SentCode | null): SignInFields {
  if (!sent) return initialSignIn;
  return {
    ...initialSignIn,
    mode: sent.mode,
    ...(sent.mode === "signIn" ? { method: "code" as const } : {}),
    email: sent.email,
    codeSentTo: sent.email,
  };
}
