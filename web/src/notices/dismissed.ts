// The announcements the user closed, remembered by id across restarts and
// interface languages.
import type { Announcement } from "../backend/types";

export const DISMISSED_KEY = "kavo.dismissedNotices";
export const NOTICES_KEPT = 50;

type Reader = Pick<Storage, "getItem">;
type Writer = Pick<Storage, "setItem">;

// Missing, unreadable or foreign content counts as nothing dismissed.
export function readDismissed(storage: Reader | null): string[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(DISMISSED_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === "string") : [];
  } catch {
    return [];
  }
}

export function withDismissed(dismissed: string[], id: string): string[] {
  return [...dismissed, id].slice(-NOTICES_KEPT);
}

// A failed write keeps the dismissal for this view only.
export function writeDismissed(storage: Writer | null, dismissed: string[]): void {
  try {
    storage?.setItem(DISMISSED_KEY, JSON.stringify(dismissed));
  } catch {
    // ignored on purpose
  }
}

export function shownNotices(announcements: Announcement[], dismissed: string[]): Announcement[] {
  const gone = new Set(dismissed);
  return announcements.filter((a) => !gone.has(a.id));
}

// Reading window.localStorage itself throws where storage is disabled.
export function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
