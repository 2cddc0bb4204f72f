import { collapseSpace } from "./messageKinds";

export interface NumberedList {
  lead: string;
  options: string[];
}

const ITEM = /^\s*(\d+)\s*[.)、．]\s*(\S.*)$/u;

// Splits a text into its lead and exactly n numbered items (1..n, in order,
// blank lines allowed between them, nothing after the last); null otherwise.
export function parseNumberedList(text: string, n: number): NumberedList | null {
  const lines = text.replace(/\s+$/u, "").split(/\r\n|\n|\r/);
  const options: string[] = new Array(n);
  let at = lines.length;
  for (let k = n; k >= 1; k--) {
    at--;
    while (at >= 0 && lines[at].trim() === "") at--;
    if (at < 0) return null;
    const match = ITEM.exec(lines[at]);
    if (!match || Number(match[1]) !== k) return null;
    options[k - 1] = match[2].trim();
  }
  return { lead: lines.slice(0, Math.max(0, at)).join("\n").trim(), options };
}

// One line per text, numbered from 1, for a batch request.
export function numberedRequest(texts: string[]): string {
  return texts.map((t, i) => `${i + 1}. ${collapseSpace(t)}`).join("\n");
}
