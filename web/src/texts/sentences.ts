// Sentences shown one after the other: a space after a Latin full stop, none
// after a Japanese or Chinese one ("。", "！", "？" and their kin).
const WIDE_END = /[。！？．」』）]$/;

export function joinSentences(sentences: readonly string[]): string {
  return sentences
    .filter((sentence) => sentence !== "")
    .reduce((joined, sentence) => (joined === "" ? sentence : WIDE_END.test(joined) ? joined + sentence : `${joined} ${sentence}`), "");
}
