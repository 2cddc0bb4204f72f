import { renderToStaticMarkup } from "react-dom/server";
import remarkGfm from "remark-gfm";
import { describe, expect, it } from "vitest";
import { createMarkdownCache } from "./markdownCache";

describe("createMarkdownCache", () => {
  it("gives the same drawing for a text as a fresh parse, and the same elements again", () => {
    const markdown = createMarkdownCache({ remarkPlugins: [remarkGfm] });
    const text = "Some **bold**, `code` and a [link](https://example.com).\n\n- one\n- two";
    const first = markdown(text);
    expect(renderToStaticMarkup(first)).toBe(renderToStaticMarkup(createMarkdownCache({ remarkPlugins: [remarkGfm] })(text)));
    expect(markdown(text)).toBe(first);
  });

  it.each([
    ["beyond the length bound, the oldest go first", 10, 100],
    ["beyond the count bound, the oldest go first", 100, 2],
  ])("%s", (_name, chars, count) => {
    const markdown = createMarkdownCache({}, chars, count);
    const [a, b, c] = ["aaaa", "bbbb", "cccc"].map((text) => markdown(text));
    expect(markdown("cccc")).toBe(c);
    expect(markdown("bbbb")).toBe(b);
    expect(markdown("aaaa")).not.toBe(a);
  });

  it("never keeps a text longer than the length bound", () => {
    const markdown = createMarkdownCache({}, 3, 100);
    expect(markdown("aaaa")).not.toBe(markdown("aaaa"));
  });

  it("keeps a text it was asked for again, at the expense of older ones", () => {
    const markdown = createMarkdownCache({}, 8, 100);
    const a = markdown("aaaa");
    const b = markdown("bbbb");
    expect(markdown("aaaa")).toBe(a);
    const c = markdown("cccc");
    expect(markdown("aaaa")).toBe(a);
    expect(markdown("cccc")).toBe(c);
    expect(markdown("bbbb")).not.toBe(b);
  });
});
