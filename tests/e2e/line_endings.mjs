// Lines of Japanese or Chinese text that hold only the last character or two
// of a paragraph, such as "す。" under a full line: the reader sees a word cut
// off from its sentence. Checked on every leaf text block on the page.
export function loneLineEnds(browser) {
  return browser.execute(() => {
    const cjk = /[\u3040-\u30ff\u3400-\u9fff]/;
    const found = [];
    for (const element of document.querySelectorAll("body *")) {
      const nodes = [...element.childNodes];
      if (nodes.length === 0 || !nodes.every((n) => n.nodeType === Node.TEXT_NODE)) continue;
      const text = element.textContent ?? "";
      if (!cjk.test(text) || element.getClientRects().length === 0) continue;
      const node = nodes[0];
      if (nodes.length > 1 || !node.data.trim()) continue;
      const range = document.createRange();
      const lines = [];
      let offset = 0;
      for (const char of node.data) {
        range.setStart(node, offset);
        range.setEnd(node, offset + char.length);
        offset += char.length;
        if (/\s/.test(char)) continue;
        const rect = range.getClientRects()[0];
        if (!rect) continue;
        const line = lines.find((l) => Math.abs(l.top - rect.top) < rect.height / 2);
        if (line) line.count += 1;
        else lines.push({ top: rect.top, count: 1 });
      }
      if (lines.length > 1 && lines[lines.length - 1].count <= 2) found.push(text);
    }
    return found;
  });
}
