// A plain text of any length: short, it is the text itself; long, it is cut
// into pieces that the engine lays out only when they come into view, put on
// the page a few a frame, the rest held meanwhile by a space of their size.
import { memo, useEffect, useMemo, useState } from "react";
import { PIECE_CHARS, PIECES_PER_FRAME, pieces } from "./longText";

// A piece's height until it has been laid out once: its lines at 20 px,
// counting a line per 80 characters of a long one.
function estimate(piece: string): number {
  let lines = 0;
  let start = 0;
  while (start <= piece.length) {
    const end = piece.indexOf("\n", start);
    const stop = end < 0 ? piece.length : end;
    lines += Math.max(1, Math.ceil((stop - start) / 80));
    if (end < 0) break;
    start = end + 1;
  }
  return lines * 20;
}

function Pieces({ text }: { text: string }) {
  const parts = useMemo(() => (text.length > PIECE_CHARS ? pieces(text).map((part) => ({ part, height: estimate(part) })) : null), [text]);
  const [shown, setShown] = useState({ parts, count: PIECES_PER_FRAME });
  // Another text starts again from its beginning.
  const count = shown.parts === parts ? shown.count : PIECES_PER_FRAME;
  const more = parts !== null && count < parts.length;
  useEffect(() => {
    if (!more) return;
    const frame = requestAnimationFrame(() => setShown({ parts, count: count + PIECES_PER_FRAME }));
    return () => cancelAnimationFrame(frame);
  }, [parts, count, more]);
  if (!parts) return <>{text}</>;
  const rest = more ? parts.slice(count).reduce((sum, p) => sum + p.height, 0) : 0;
  return (
    <>
      {parts.slice(0, count).map(({ part, height }, i) => (
        <span key={i} data-piece className="block [content-visibility:auto]" style={{ containIntrinsicSize: `auto ${height}px` }}>
          {part}
        </span>
      ))}
      {more && <span data-pieces-to-come aria-hidden className="block" style={{ height: rest }} />}
    </>
  );
}

export const PlainPieces = memo(Pieces);
