// The letter an avatar shows: the nickname's first user-perceived character
// (an emoji with its joiners, a letter with its marks, a character outside
// the Basic Multilingual Plane), in upper case where that stays one letter.
const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

export function avatarInitial(nickname: string): string {
  const first = graphemes.segment(nickname.trim())[Symbol.iterator]().next();
  if (first.done) return "";
  const grapheme = first.value.segment;
  const upper = grapheme.toUpperCase();
  // "ß" becomes "SS": two letters do not fit the circle.
  return Array.from(graphemes.segment(upper)).length === 1 ? upper : grapheme;
}
