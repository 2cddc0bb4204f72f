// The message box's picture limits, checked in this order: how many, then
// what kind, then how large.
export const PICTURE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/webp"];
// 5 MB as the program counts it (5 MiB), the same number the text names.
export const PICTURE_MAX_BYTES = 5_242_880;
export const PICTURES_MAX = 4;

// Only as many of the offered files as still fit; the rest are ignored
// without being looked at.
export function fittingPictures<T>(attached: number, offered: readonly T[]): T[] {
  return offered.slice(0, Math.max(0, PICTURES_MAX - attached));
}

export type PictureRefusal = "picture_kind" | "picture_too_large";

export function pictureRefusal(file: { type: string; size: number }): PictureRefusal | null {
  if (!PICTURE_TYPES.includes(file.type)) return "picture_kind";
  if (file.size > PICTURE_MAX_BYTES) return "picture_too_large";
  return null;
}
