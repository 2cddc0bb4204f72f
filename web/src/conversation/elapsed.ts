// The agent's elapsed working time, as the status line shows it.
import type { Texts } from "../texts/tables";

// Whole seconds from `since` (or from `appeared` when it is missing or does
// not parse) to now, never below 0.
export function elapsedSeconds(since: string | undefined, appeared: number, now: number): number {
  const parsed = since === undefined ? NaN : Date.parse(since);
  const start = Number.isFinite(parsed) ? parsed : appeared;
  return Math.max(0, Math.floor((now - start) / 1000));
}

// Seconds, then minutes and seconds, then from an hour on hours and minutes.
export function elapsedText(texts: Texts, seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  if (hours > 0) return texts.hours(hours, minutes % 60);
  return minutes > 0 ? texts.minutes(minutes, seconds % 60) : texts.seconds(seconds);
}
