// What the sign-in form asks for and sends, by mode and method.
import type { SignInCodePurpose } from "../backend/types";

export type SignInMode = "signIn" | "signUp" | "reset";
export type SignInMethod = "password" | "code";

export const RESEND_WAIT = 60;
export const CODE_LENGTH = 6;
export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 64;
export const NICKNAME_MAX = 20;

export interface SignInFields {
  mode: SignInMode;
  method: SignInMethod;
  email: string;
  code: string;
  password: string;
  nickname: string;
  // The address the last code went to; null until one was sent.
  codeSentTo: string | null;
}

export const initialSignIn: SignInFields = {
  mode: "signIn",
  method: "password",
  email: "",
  code: "",
  password: "",
  nickname: "",
  codeSentTo: null,
};

export const codePurpose: Record<SignInMode, SignInCodePurpose> = {
  signIn: "SIGN_IN",
  signUp: "REGISTER",
  reset: "RESET_PASSWORD",
};

export function needsCode(mode: SignInMode, method: SignInMethod): boolean {
  return mode !== "signIn" || method === "code";
}

export function needsPassword(mode: SignInMode, method: SignInMethod): boolean {
  return mode !== "signIn" || method === "password";
}

export const isEmailLike = (email: string) => email.trim().includes("@");

export const isFullCode = (code: string) => new RegExp(`^\\d{${CODE_LENGTH}}$`).test(code);

// Another mode starts afresh but keeps the address and the nickname.
export function withMode(fields: SignInFields, mode: SignInMode): SignInFields {
  return { ...fields, mode, code: "", password: "", codeSentTo: null };
}

export function canSubmit(fields: SignInFields): boolean {
  const { mode, method, email, code, password, nickname, codeSentTo } = fields;
  if (!isEmailLike(email)) return false;
  if (needsCode(mode, method) && (codeSentTo === null || !isFullCode(code))) return false;
  if (needsPassword(mode, method)) {
    const least = mode === "signIn" ? 1 : PASSWORD_MIN;
    if (password.length < least) return false;
  }
  if (mode === "signUp" && nickname.trim() === "") return false;
  return true;
}

// The command a submit runs, as its name and arguments.
export type SignInRequest =
  | { command: "register"; email: string; code: string; nickname: string; password: string; language: string }
  | { command: "resetPassword"; email: string; code: string; password: string }
  | { command: "signInWithPassword"; email: string; password: string }
  | { command: "verifySignInCode"; email: string; code: string };

export function submitRequest(fields: SignInFields, language: string): SignInRequest {
  const email = fields.email.trim();
  const { code, password } = fields;
  switch (fields.mode) {
    case "signUp":
      return { command: "register", email, code, nickname: fields.nickname.trim(), password, language };
    case "reset":
      return { command: "resetPassword", email, code, password };
    case "signIn":
      return fields.method === "password"
        ? { command: "signInWithPassword", email, password }
        : { command: "verifySignInCode", email, code };
  }
}

// Typing the last digit signs in by itself only when signing in by a code
// that was sent; the other modes still need their other fields.
export function sendsOnLastDigit(fields: SignInFields, busy: boolean): boolean {
  return fields.mode === "signIn" && fields.method === "code" && fields.codeSentTo !== null && !busy;
}
