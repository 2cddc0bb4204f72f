// Texts of any length drawn in bounded time: agents write whole files and
// logs of megabytes into one reply. The engine's line breaking costs about
// 10 µs per character of a line without spaces, and the Markdown parse more
// per character of prose with links, so a long text is shown folded to its
// beginning, and shown whole as Markdown only up to a size, beyond that as
// plain text in pieces the engine lays out only when they come into view,
// put on the page a few at a time.

// Longer texts are shown folded.
export const FOLD_CHARS = 20_000;
// The folded beginning: at most this many characters and lines.
export const HEAD_CHARS = 3_000;
export const HEAD_LINES = 40;
// Shown whole, a text up to this size is still drawn as Markdown.
export const MARKDOWN_CHARS = 60_000;
// Characters per piece of a long plain text: fewer pieces cost less to
// set up, smaller ones less to lay out as each comes into view.
export const PIECE_CHARS = 12_000;
// Pieces added to the page per frame while a long plain text unfolds: the
// engine sets up each new piece, even out of view, so that the whole of a
// 10 MB reply at once took about 120 ms of one frame (at a load of 10), and
// 64 pieces at a time (about 770,000 characters) about 60 ms.
export const PIECES_PER_FRAME = 64;

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

// A cut at `at` that does not split a surrogate pair.
function cutAt(text: string, at: number): number {
  return at > 0 && at < text.length && isLowSurrogate(text.charCodeAt(at)) ? at - 1 : at;
}

// The beginning shown while the text is folded, or null when it is short
// enough to be shown whole.
export function foldedHead(text: string): string | null {
  if (text.length <= FOLD_CHARS) return null;
  let end = 0;
  for (let line = 0; line < HEAD_LINES; line++) {
    const next = text.indexOf("\n", end);
    if (next < 0 || next >= HEAD_CHARS) {
      end = -1;
      break;
    }
    end = next + 1;
  }
  if (end <= 0) {
    // Fewer than HEAD_LINES lines fit: end at the last line break before the
    // limit when there is one in its second half, else at the limit.
    const limit = cutAt(text, HEAD_CHARS);
    const lastBreak = text.lastIndexOf("\n", limit - 1);
    end = lastBreak >= HEAD_CHARS / 2 ? lastBreak + 1 : limit;
  }
  return text.slice(0, end).trimEnd();
}

// The pieces of a long plain text, each ending at a line break where one lies
// in the last quarter of the piece. Only that quarter is searched: a search
// back from the limit would cross the whole text before it on a line without
// breaks.
export function pieces(text: string, size = PIECE_CHARS): string[] {
  const out: string[] = [];
  let start = 0;
  while (text.length - start > size) {
    const limit = cutAt(text, start + size);
    const quarter = start + Math.ceil((size * 3) / 4);
    const lastBreak = text.slice(quarter, limit).lastIndexOf("\n");
    const end = lastBreak >= 0 ? quarter + lastBreak + 1 : limit;
    out.push(text.slice(start, end));
    start = end;
  }
  out.push(text.slice(start));
  return out;
}
