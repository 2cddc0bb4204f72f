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

// Every line on the page that breaks inside a word, each given as its
// block's text with "／" where the lines break. Inside a word is: between two
// letters or digits (Latin, Hangul) with nothing or a point between them,
// unless the run is too long for any line (an address); at the space of the two
// words of "Claude Code"; and in the interface's own Japanese anywhere but
// after a mark or a space, or after hiragana (a particle or an ending) before
// the next word's kanji, katakana or Latin letters ("セッショ／ン",
// "コピーさ／れます" and "表示／されます" are cut; an honorific お or ご goes
// with its word). Texts that name a language
// of their own (the conversation's) are the agent's or the user's, set as
// Japanese is set in general; Chinese may break between any two characters.
// A block's text is all the text it holds outside blocks of its own.
export function wordBreaks(browser) {
  return browser.execute(() => {
    const mark = /[\s、。，．！？：；,.!?:;」』）】〕”・]/;
    const hiragana = /\p{Script=Hiragana}/u;
    const han = /\p{Script=Han}/u;
    // An honorific お or ご begins the word it goes with ("お／書き" is cut,
    // "気軽に／お書き" is not).
    const honorific = /[おご]/;
    const japanese = /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}ー]/u;
    const letter = /[\p{Script=Latin}\p{Script=Hangul}\p{Nd}]/u;
    // A point or an underscore between letters is part of the word
    // ("checkout.test.ts", "2.50", "TAX_RATE").
    const joiner = /[._]/;
    const LONGEST_WORD = 30;
    const inJapanese = document.documentElement.lang === "ja";
    const blockOf = (element) => {
      let b = element;
      while (b.parentElement && getComputedStyle(b).display.startsWith("inline")) b = b.parentElement;
      return b;
    };
    const blocks = new Map();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      // Spaces between elements count: a line may break there.
      if (!node.parentElement || node.parentElement.closest("script, style, textarea")) continue;
      const block = blockOf(node.parentElement);
      if (!blocks.has(block)) blocks.set(block, []);
      blocks.get(block).push(node);
    }
    const ours = (block) => block.closest("[lang]") === document.documentElement;
    const range = document.createRange();
    const found = [];
    for (const [block, nodes] of blocks) {
      // Text hidden from sight (a screen reader's label) has no lines.
      if (block.getBoundingClientRect().width <= 2 || nodes.every((n) => !n.data.trim())) continue;
      // Text on one line breaks nowhere: one look at the whole instead of one a character.
      range.setStartBefore(nodes[0]);
      range.setEndAfter(nodes[nodes.length - 1]);
      const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top);
      if (tops.length === 0 || Math.max(...tops) - Math.min(...tops) < 4) continue;
      const chars = [];
      for (const node of nodes) {
        let offset = 0;
        for (const char of node.data) {
          range.setStart(node, offset);
          range.setEnd(node, offset + char.length);
          offset += char.length;
          // A character after a break may also have an empty box at the
          // end of the line before.
          const rect = [...range.getClientRects()].findLast((r) => r.width > 0);
          chars.push({ char, top: rect ? rect.top : null, height: rect ? rect.height : 0 });
        }
      }
      // The letters and digits around position i, as one run.
      const runAround = (i) => {
        let a = i;
        let b = i;
        while (a > 0 && letter.test(chars[a - 1].char)) a--;
        while (b < chars.length && letter.test(chars[b].char)) b++;
        return b - a;
      };
      const wordBefore = (i) => {
        let a = i;
        while (a > 0 && /\S/.test(chars[a - 1].char)) a--;
        return chars.slice(a, i).map((c) => c.char).join("");
      };
      let shown = "";
      let broken = false;
      let last = null;
      for (let i = 0; i < chars.length; i++) {
        const c = chars[i];
        if (c.top !== null && !/\s/.test(c.char)) {
          if (last && c.top - last.top > c.height / 2) {
            const before = chars[i - 1].char;
            let inside = false;
            if (/\s/.test(before)) inside = wordBefore(i - 1) === "Claude" && chars.slice(i, i + 4).map((x) => x.char).join("") === "Code";
            else if (letter.test(before) && letter.test(c.char)) inside = runAround(i) <= LONGEST_WORD;
            else if (joiner.test(before) && letter.test(chars[i - 2]?.char ?? "") && letter.test(c.char))
              inside = runAround(i - 2) + 1 + runAround(i) <= LONGEST_WORD;
            else if (inJapanese && ours(block) && (japanese.test(before) || japanese.test(c.char)))
              inside = !(
                mark.test(before) ||
                (hiragana.test(before) && !hiragana.test(c.char)) ||
                (hiragana.test(before) && honorific.test(c.char) && han.test(chars[i + 1]?.char ?? ""))
              );
            if (inside) broken = true;
            shown += "／";
          }
          last = c;
        }
        shown += c.char;
      }
      if (broken) found.push(shown.replace(/\s+/g, " ").trim());
    }
    return found;
  });
}

// Sentences of the interface's own language with English in them, such as
// "対応時間：weekdays, 9:00 to 18:00 UTC": a block of the interface's own
// text (no element between it and the page names a language of its own, as
// the conversation's texts do) with the language's letters and, in one run of
// Latin text, three or more English words. Names ("Claude Code"), versions,
// keys and addresses are not words.
export function mixedSentences(browser, language) {
  return browser.execute((language) => {
    const own = {
      ja: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u,
      ko: /\p{Script=Hangul}/u,
      "zh-Hans": /\p{Script=Han}/u,
    }[language];
    if (!own) return [];
    const word = /^[("'[]?[A-Za-z][A-Za-z']*[,.:;)"'\]]*$/;
    const english = (text) =>
      (text.match(/[\x20-\x7e]+/g) ?? []).some((run) => run.split(/\s+/).filter((token) => word.test(token)).length >= 3);
    const blockOf = (element) => {
      let b = element;
      while (b.parentElement && getComputedStyle(b).display.startsWith("inline")) b = b.parentElement;
      return b;
    };
    const texts = new Map();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!node.data.trim() || !parent || parent.closest("script, style, textarea")) continue;
      if (parent.closest("[lang]") !== document.documentElement) continue;
      if (parent.getClientRects().length === 0) continue;
      const block = blockOf(parent);
      texts.set(block, (texts.get(block) ?? "") + node.data);
    }
    return [...texts.values()].map((t) => t.replace(/\s+/g, " ").trim()).filter((t) => own.test(t) && english(t));
  }, language);
}
