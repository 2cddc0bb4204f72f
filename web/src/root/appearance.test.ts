import { describe, expect, it } from "vitest";
import { followColorScheme } from "./appearance";
import { opensContextMenu } from "./contextMenu";

function fakeMedia(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  const change = (value: boolean) => {
    query.matches = value;
    listeners.forEach((listener) => listener());
  };
  return { media: (() => query) as unknown as typeof window.matchMedia, change };
}

describe("followColorScheme", () => {
  it("sets dark exactly while the system prefers it, and follows changes at once", () => {
    const root = document.createElement("html");
    const { media, change } = fakeMedia(true);
    const stop = followColorScheme(root, media);
    expect(root.classList.contains("dark")).toBe(true);
    change(false);
    expect(root.classList.contains("dark")).toBe(false);
    change(true);
    expect(root.classList.contains("dark")).toBe(true);
    stop();
    change(false);
    expect(root.classList.contains("dark")).toBe(true);
  });
});

describe("opensContextMenu", () => {
  it.each([
    ["<textarea></textarea>", "textarea", true],
    ['<input type="text">', "input", true],
    ["<p><span>text</span></p>", "span", false],
    ["<button>b</button>", "button", false],
    ["<div contenteditable>x</div>", "div", false],
  ])("%s", (html, selector, opens) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    expect(opensContextMenu(host.querySelector(selector))).toBe(opens);
  });
});
