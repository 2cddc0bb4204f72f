// What the user reads for a failure: the text of its code, or the unknown
// failure's text, and the detail in brackets when there is one.
import { toCommandError } from "../backend/errors";
import type { Texts } from "./tables";

// Codes whose detail is the connection's own words ("Failed to connect to
// 127.0.0.1 port 18787…"): English whatever the interface language, and of
// no use to the reader. The program's log has them.
const DETAIL_FOR_THE_LOG = new Set(["server_unreachable", "network", "update_network"]);

export function errorText(texts: Texts, error: unknown): string {
  // A rejection with no value at all has nothing to add in brackets.
  if (error === undefined || error === null) return texts.errors.unknown;
  const { code, detail } = toCommandError(error);
  const known: Record<string, unknown> = texts.errors;
  // Own keys only: a code such as "constructor" must not reach Object's members.
  const text = Object.hasOwn(known, code) && typeof known[code] === "string" ? (known[code] as string) : texts.errors.unknown;
  return detail && !DETAIL_FOR_THE_LOG.has(code) ? `${text} (${detail})` : text;
}

// What the log keeps of a failure: its text in `texts` (English) with the
// detail, whatever its code.
export function errorLogText(texts: Texts, error: unknown): string {
  const text = errorText(texts, error);
  if (error === undefined || error === null) return text;
  const { code, detail } = toCommandError(error);
  return detail && DETAIL_FOR_THE_LOG.has(code) ? `${text} (${detail})` : text;
}
