import { describe, expect, it } from "vitest";
import { fittingPictures, PICTURE_MAX_BYTES, pictureRefusal } from "./pictures";

// A file that fails the test if its kind or size is ever read.
const untouchable = () =>
  Object.defineProperties(
    {},
    {
      type: { get: () => expect.unreachable("type read") },
      size: { get: () => expect.unreachable("size read") },
    },
  ) as { type: string; size: number };

describe("fittingPictures", () => {
  it.each([
    [0, 5, 4],
    [0, 2, 2],
    [3, 2, 1],
    [4, 1, 0],
    [5, 1, 0],
  ])("with %i attached, %i offered take %i", (attached, offered, taken) => {
    const files = Array.from({ length: offered }, (_, i) => i);
    expect(fittingPictures(attached, files)).toEqual(files.slice(0, taken));
  });

  it("a fifth picture is refused before its kind or size is looked at", () => {
    const fifth = untouchable();
    expect(fittingPictures(4, [fifth])).toEqual([]);
    const offered = [{ type: "image/png", size: 1 }, fifth];
    expect(fittingPictures(3, offered).map(pictureRefusal)).toEqual([null]);
  });
});

describe("pictureRefusal", () => {
  it.each([
    ["a PNG", "image/png", 1000, null],
    ["a JPEG of exactly 5 MB", "image/jpeg", PICTURE_MAX_BYTES, null],
    ["a WebP one byte over 5 MB", "image/webp", PICTURE_MAX_BYTES + 1, "picture_too_large"],
    ["a 6 MB PNG", "image/png", 6_000_000, "picture_too_large"],
    ["a GIF", "image/gif", 10, "picture_kind"],
    ["a large GIF is refused for its kind first", "image/gif", 9_000_000, "picture_kind"],
    ["an SVG", "image/svg+xml", 10, "picture_kind"],
    ["a file without a type", "", 10, "picture_kind"],
  ])("%s", (_, type, size, refusal) => {
    expect(pictureRefusal({ type, size })).toBe(refusal);
  });
});
