import type { Session } from "../../backend/types";
import { TITLE_CHARS } from "./constants";

// The session's title; without a session, the first line of the first
// message, without Markdown marks, cut to TITLE_CHARS code points.
export function conversationTitle(session: Session | null | undefined, messages: { original: string }[]): string {
  if (session) return session.title;
  const first = messages[0]?.original ?? "";
  const line = first.split(/\r\n|\n|\r/)[0].replace(/[`*#]/g, "").trim();
  const points = [...line];
  return points.length > TITLE_CHARS ? `${points.slice(0, TITLE_CHARS).join("")}…` : line;
}
