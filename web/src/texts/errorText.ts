// What the user reads for a failure: the text of its code, or the unknown
// failure's text, and the detail in brackets when there is one.
import { toCommandError } from "../backend/errors";
import type { Texts } from "./tables";

export function errorText(texts: Texts, error: unknown): string {
  // A rejection with no value at all has nothing to add in brackets.
  if (error === undefined || error === null) return texts.errors.unknown;
  const { code, detail } = toCommandError(error);
  const known: Record<string, unknown> = texts.errors;
  // Own keys only: a code such as "constructor" must not reach Object's members.
  const text = Object.hasOwn(known, code) && typeof known[code] === "string" ? (known[code] as string) : texts.errors.unknown;
  return detail ? `${text} (${detail})` : text;
}
