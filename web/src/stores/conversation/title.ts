import type { Session } from "../../backend/types";
import { TITLE_CHARS } from "./constants";

// The session's title; without a session, the first line of the first
// message, without Markdown marks, cut to TITLE_CHARS code points.
export function conversationTitle(session: Session | null | undefined, messages: { original: string }[]): string {
  if (session) return session.title;
  const first = messages[0]?.original ?? "";
  // The first message may be megabytes on one line: its beginning decides,
  // unless it is all marks and spaces.
  const head = titleOf(first.slice(0, TITLE_CHARS * 8));
  return head.cut || first.length <= TITLE_CHARS * 8 ? head.title : titleOf(first).title;
}

function titleOf(text: string): { title: string; cut: boolean } {
  const line = text.split(/\r\n|\n|\r/, 1)[0].replace(/[`*#]/g, "").trim();
  const points = [...line];
  return points.length > TITLE_CHARS ? { title: `${points.slice(0, TITLE_CHARS).join("")}…`, cut: true } : { title: line, cut: false };
}
