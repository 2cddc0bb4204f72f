// Usage numbers written with the digit grouping of the user's locale.
import type { Counts } from "../backend/types";

export interface CountTexts {
  requests: string;
  sent: string;
  received: string;
}

export function groupedCounts(counts: Counts, locale: string | undefined): CountTexts {
  let format: Intl.NumberFormat;
  try {
    format = new Intl.NumberFormat(locale);
  } catch {
    // A locale the engine does not know falls back to its default.
    format = new Intl.NumberFormat();
  }
  return {
    requests: format.format(counts.requests),
    sent: format.format(counts.sent),
    received: format.format(counts.received),
  };
}
