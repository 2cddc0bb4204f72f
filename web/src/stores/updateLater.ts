// "Later" for an update: remembered per version in local storage for a day.
export const LATER_KEY = "kavo.updateLater";
export const LATER_FOR = 24 * 60 * 60 * 1000;

export interface PutOff {
  version: string;
  at: number;
}

// Unreadable content, another version, an old mark, or a mark ahead of the
// clock (set before the clock went back) all count as not put off.
export function isPutOff(stored: string | null, version: string, now: number): boolean {
  if (stored === null) return false;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return false;
  }
  if (value === null || typeof value !== "object") return false;
  const { version: putOff, at } = value as Partial<PutOff>;
  if (putOff !== version || typeof at !== "number" || !Number.isFinite(at)) return false;
  return at <= now && now - at < LATER_FOR;
}

export function readPutOff(storage: () => Storage = () => window.localStorage): string | null {
  try {
    return storage().getItem(LATER_KEY);
  } catch {
    return null;
  }
}

// A failed write is ignored: "Later" still closes the dialog for this run.
export function rememberPutOff(version: string, now: number, storage: () => Storage = () => window.localStorage) {
  try {
    storage().setItem(LATER_KEY, JSON.stringify({ version, at: now } satisfies PutOff));
  } catch {
    // storage unavailable or full
  }
}
