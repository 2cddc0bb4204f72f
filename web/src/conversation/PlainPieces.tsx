// A plain text of any length: short, it is the text itself; long, it is cut
// into pieces that the engine lays out only when they come into view.
import { memo, useMemo } from "react";
import { PIECE_CHARS, pieces } from "./longText";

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
  const parts = useMemo(() => (text.length > PIECE_CHARS ? pieces(text) : null), [text]);
  if (!parts) return <>{text}</>;
  return (
    <>
      {parts.map((part, i) => (
        <span
          key={i}
          data-piece
          className="block [content-visibility:auto]"
          style={{ containIntrinsicSize: `auto ${estimate(part)}px` }}
        >
          {part}
        </span>
      ))}
    </>
  );
}

export const PlainPieces = memo(Pieces);
