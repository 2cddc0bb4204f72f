// Sets a Latin value (printable ASCII only) apart from the Chinese text
// around it with spaces; any other value is inserted as it is.
export type PadSide = "both" | "left" | "right";

const LATIN = /^[\x20-\x7e]+$/;

export function padLatin(value: string | number, side: PadSide = "both"): string {
  const text = String(value);
  if (!LATIN.test(text)) return text;
  const before = side === "right" ? "" : " ";
  const after = side === "left" ? "" : " ";
  return `${before}${text}${after}`;
}
