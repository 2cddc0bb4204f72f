import { describe, expect, it } from "vitest";
import type { UpdateProgress } from "../backend/types";
import { downloadPercent } from "./progress";

describe("downloadPercent", () => {
  it.each<[string, UpdateProgress | null, number | null]>([
    ["3,000 of 4,000 bytes", { kind: "downloading", received: 3000, total: 4000 }, 75],
    ["rounded", { kind: "downloading", received: 2, total: 3 }, 67],
    ["the whole download", { kind: "downloading", received: 4000, total: 4000 }, 100],
    ["more than announced stops at 100", { kind: "downloading", received: 5000, total: 4000 }, 100],
    ["no content length", { kind: "downloading", received: 3000, total: null }, null],
    ["an announced length of 0", { kind: "downloading", received: 0, total: 0 }, null],
    ["before the first message", null, null],
    ["installing", { kind: "installing" }, null],
  ])("%s", (_, progress, percent) => {
    expect(downloadPercent(progress)).toBe(percent);
  });
});
