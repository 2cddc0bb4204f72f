// Parsed Markdown, by text: a passage drawn again (a session opened again, a
// group mounted anew) is not parsed again. Parsing is most of what drawing a
// passage costs; the drawn elements are immutable and can be mounted again.
import type { ReactElement } from "react";
import Markdown, { type Options } from "react-markdown";

// Bounded by the texts' length, so that a few long texts cannot hold much.
export const CACHED_CHARS = 600_000;
export const CACHED_TEXTS = 2_000;

export type MarkdownOptions = Omit<Options, "children">;

export function createMarkdownCache(options: MarkdownOptions, chars = CACHED_CHARS, texts = CACHED_TEXTS) {
  // Oldest first; a hit moves to the end.
  const parsed = new Map<string, ReactElement>();
  let held = 0;
  return function markdown(text: string): ReactElement {
    const hit = parsed.get(text);
    if (hit) {
      parsed.delete(text);
      parsed.set(text, hit);
      return hit;
    }
    const tree = Markdown({ ...options, children: text }) as ReactElement;
    if (text.length > chars) return tree;
    parsed.set(text, tree);
    held += text.length;
    for (const [oldest] of parsed) {
      if (held <= chars && parsed.size <= texts) break;
      parsed.delete(oldest);
      held -= oldest.length;
    }
    return tree;
  };
}
