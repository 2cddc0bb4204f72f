// Lines of Japanese or Chinese text that hold only the last character or two
// of a paragraph, such as "す。" under a full line: the reader sees a word cut
// off from its sentence. Checked on every leaf text block on the page (text
// with nothing inside but line-break opportunities).
export function loneLineEnds(browser) {
  return browser.execute(() => {
    const cjk = /[\u3040-\u30ff\u3400-\u9fff]/;
    const found = [];
    for (const element of document.querySelectorAll("body *")) {
      const nodes = [...element.childNodes];
      if (nodes.length === 0 || !nodes.every((n) => n.nodeType === Node.TEXT_NODE || n.nodeName === "WBR")) continue;
      const text = element.textContent ?? "";
      if (!cjk.test(text) || !text.trim() || element.getClientRects().length === 0) continue;
      const range = document.createRange();
      const lines = [];
      for (const node of nodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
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
      }
      if (lines.length > 1 && lines[lines.length - 1].count <= 2) found.push(text);
    }
    return found;
  });
}

// Japanese line breaks inside a word in the blocks `selector` finds, each
// given as the block's text with "／" where the line broke, and blocks whose
// text runs out of their box. A Japanese line may end after a mark or a
// space, or after hiragana (a particle or an ending) before the next word's
// kanji, katakana or Latin letters; anywhere else ("セッショ／ン",
// "コピーさ／れます", "表示／されます") the break cuts a word.
export function japaneseWordBreaks(browser, selector) {
  return browser.execute((selector) => {
    const mark = /[\s、。，．！？：；,.!?:;」』）】〕”]/;
    const hiragana = /\p{Script=Hiragana}/u;
    const found = [];
    for (const element of document.querySelectorAll(selector)) {
      if (element.getClientRects().length === 0) continue;
      const chars = [];
      const range = document.createRange();
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        let offset = 0;
        for (const char of node.data) {
          range.setStart(node, offset);
          range.setEnd(node, offset + char.length);
          offset += char.length;
          const rect = range.getClientRects()[0];
          chars.push({ char, top: rect ? rect.top : null, height: rect ? rect.height : 0 });
        }
      }
      const placed = chars.filter((c) => c.top !== null && !/\s/.test(c.char));
      let shown = "";
      let broken = false;
      for (let i = 0; i < chars.length; i++) {
        const c = chars[i];
        const k = placed.indexOf(c);
        if (k > 0 && c.top - placed[k - 1].top > c.height / 2) {
          const before = chars[i - 1].char;
          const allowed = mark.test(before) || (hiragana.test(before) && !hiragana.test(c.char));
          if (!allowed) broken = true;
          shown += "／";
        }
        shown += c.char;
      }
      if (broken) found.push(shown);
      if (element.scrollWidth > element.clientWidth + 1) found.push(`${shown} (wider than its box)`);
    }
    return found;
  }, selector);
}
