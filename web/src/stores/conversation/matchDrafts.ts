// Finds, in a prompt the agent received, the drafts the user translated in
// the window and pasted there.
import {
  DRAFT_COVERAGE,
  MAX_PROMPT_TOKENS,
  MIN_FUZZY_TOKENS,
  PROMPT_COVERAGE,
  WINDOW_FACTOR,
} from "./constants";
import { draftTokens } from "./draftTokens";
import type { ConversationMessage } from "./types";

// Common-subsequence table cells one draft may fill against one prompt. A
// long prompt and a long draft can need billions of cells; when a draft's
// cells run out its best match so far stands. Each draft has its own cells,
// so unrelated drafts before it cannot use up its search. The table is
// filled 32 cells at a time (one bit each), so a window of the longest
// prompt against its longest draft takes a few milliseconds and 2 MB.
// bench/run interface measures the worst case within them.
export const MATCH_CELL_BUDGET = 32_000_000;

export class MatchBudget {
  // Cells filled in all, for measuring.
  spent = 0;
  private left = 0;
  constructor(readonly perDraft: number = MATCH_CELL_BUDGET) {}
  startDraft(): void {
    this.left = this.perDraft;
  }
  // Takes the cells of one table when they are left.
  take(cells: number): boolean {
    if (cells > this.left) {
      this.left = 0;
      return false;
    }
    this.left -= cells;
    this.spent += cells;
    return true;
  }
}

type Ids = Int32Array;

function intern(tokens: string[], table: Map<string, number>): Ids {
  const ids = new Int32Array(tokens.length);
  tokens.forEach((t, i) => {
    let id = table.get(t);
    if (id === undefined) {
      id = table.size;
      table.set(t, id);
    }
    ids[i] = id;
  });
  return ids;
}

// The first contiguous run of d in p (Knuth-Morris-Pratt), or -1.
function exactRun(d: Ids, p: Ids): number {
  const fail = new Int32Array(d.length);
  for (let i = 1, k = 0; i < d.length; i++) {
    while (k > 0 && d[i] !== d[k]) k = fail[k - 1];
    if (d[i] === d[k]) k++;
    fail[i] = k;
  }
  for (let i = 0, k = 0; i < p.length; i++) {
    while (k > 0 && p[i] !== d[k]) k = fail[k - 1];
    if (p[i] === d[k]) k++;
    if (k === d.length) return i - d.length + 1;
  }
  return -1;
}

function popcount(x: number): number {
  x -= (x >>> 1) & 0x55555555;
  x = (x & 0x33333333) + ((x >>> 2) & 0x33333333);
  return (((x + (x >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
}

// The draft reversed as bits: for each of its tokens, the positions where it
// stands. Made once per draft, kept for all its windows.
class DraftBits {
  readonly words: number;
  // Index of a token's mask in `masks`, or -1 for a token not in the draft.
  readonly slot: Int32Array;
  readonly masks: Int32Array;
  constructor(
    readonly d: Ids,
    tokenCount: number,
  ) {
    const n = d.length;
    this.words = (n + 31) >>> 5;
    this.slot = new Int32Array(tokenCount).fill(-1);
    let distinct = 0;
    for (const t of d) if (this.slot[t] < 0) this.slot[t] = distinct++;
    this.masks = new Int32Array(distinct * this.words);
    for (let i = 0; i < n; i++) {
      const k = n - 1 - i;
      this.masks[this.slot[d[i]] * this.words + (k >>> 5)] |= 1 << (k & 31);
    }
  }
}

// Rows of the table, one per window position, reused between matches.
let rows = new Int32Array(0);

// Zero bits of the row at `base` below bit k.
function zerosBelow(r: Int32Array, base: number, k: number): number {
  let zeros = 0;
  const full = k >>> 5;
  for (let w = 0; w < full; w++) zeros += 32 - popcount(r[base + w]);
  const rest = k & 31;
  if (rest) zeros += rest - popcount(r[base + full] & ((1 << rest) - 1));
  return zeros;
}

// Longest common subsequence of d and p[start, end), read from the start:
// the prompt positions of the tokens taken. The lengths over suffixes come
// from the bit-parallel method (Allison and Dix; Hyyrö): with the draft
// reversed along the bits of a row, the row after the window's last c tokens
// has a zero bit below bit k for each token of the common subsequence of
// the draft's last k tokens and the window's last c, so
// L(i, j) = zeros of row (m - j) below bit (n - i).
function align(bits: DraftBits, p: Ids, start: number, end: number): number[] {
  const { d, words: W, slot, masks } = bits;
  const n = d.length;
  const m = end - start;
  const need = (m + 1) * W;
  if (rows.length < need) rows = new Int32Array(need);
  const r = rows;
  r.fill(-1, 0, W);
  for (let c = 0; c < m; c++) {
    const from = c * W;
    const to = from + W;
    const s = slot[p[end - 1 - c]];
    if (s < 0) {
      r.copyWithin(to, from, to);
      continue;
    }
    const mask = s * W;
    let carry = 0;
    for (let w = 0; w < W; w++) {
      const v = r[from + w];
      const x = masks[mask + w];
      const sum = (v >>> 0) + ((v & x) >>> 0) + carry;
      carry = sum > 0xffffffff ? 1 : 0;
      r[to + w] = sum | (v & ~x);
    }
  }
  const taken: number[] = [];
  let i = 0;
  let j = 0;
  let here = zerosBelow(r, m * W, n);
  while (i < n && j < m && here > 0) {
    if (d[i] === p[start + j]) {
      taken.push(start + j);
      i++;
      j++;
      here--;
      continue;
    }
    const k = n - i;
    const row = (m - j) * W;
    const down = here - (((r[row + ((k - 1) >>> 5)] >>> ((k - 1) & 31)) & 1) ^ 1);
    // The length one token on in the window is `here` or one less: only the
    // first can beat `down`, and only when `down` is short of `here`.
    const right = down === here ? down : zerosBelow(r, row - W, k);
    if (down >= right) {
      i++;
      here = down;
    } else {
      j++;
      here = right;
    }
  }
  return taken;
}

// The prompt positions one draft covers, or null: the first window holding
// the longest alignment, as the plain loop over every start finds it. Starts
// whose window cannot beat what is needed are skipped: one whose tokens hold
// too few of the draft's; those just after an alignment, as each step on
// gains at most one token; and all once a window reaches the prompt's end
// (the later ones lie inside it).
function matchOne(d: Ids, p: Ids, tokenCount: number, budget: MatchBudget): number[] | null {
  if (d.length === 0 || d.length > p.length) return null;
  const at = exactRun(d, p);
  if (at >= 0) return Array.from({ length: d.length }, (_, k) => at + k);
  if (d.length < MIN_FUZZY_TOKENS || p.length > MAX_PROMPT_TOKENS) return null;
  budget.startDraft();
  const bits = new DraftBits(d, tokenCount);
  const need = Math.ceil(DRAFT_COVERAGE * d.length);
  const window = Math.ceil(WINDOW_FACTOR * d.length);
  const inDraft = new Int32Array(tokenCount);
  for (const t of d) inDraft[t]++;
  // The draft's tokens found in p[lo, hi), each counted at most as often as
  // the draft has it: no alignment there is longer.
  const inWindow = new Int32Array(tokenCount);
  let shared = 0;
  let lo = 0;
  let hi = 0;
  let best: number[] = [];
  // A window matters only when its alignment is longer than this.
  let floor = need - 1;
  for (let s = 0; floor < d.length && p.length - s > floor; ) {
    const end = Math.min(p.length, s + window);
    for (; hi < end; hi++) if (inWindow[p[hi]]++ < inDraft[p[hi]]) shared++;
    for (; lo < s; lo++) if (--inWindow[p[lo]] < inDraft[p[lo]]) shared--;
    if (shared > floor) {
      if (!budget.take(d.length * (end - s))) break;
      const taken = align(bits, p, s, end);
      if (taken.length > best.length) best = taken;
      if (end === p.length) break;
      floor = Math.max(floor, best.length);
      s += Math.max(1, floor - taken.length + 1);
    } else {
      if (end === p.length) break;
      s++;
    }
  }
  return best.length >= need ? best : null;
}

// One draft's tokens in a prompt's tokens: the prompt positions it covers.
export function matchTokens(draft: string[], prompt: string[], budget: MatchBudget = new MatchBudget()): number[] | null {
  const ids = new Map<string, number>();
  const p = intern(prompt, ids);
  const d = intern(draft, ids);
  return matchOne(d, p, ids.size, budget);
}

// The drafts that together make up the prompt, in the order they stand in
// it; null when they cover less than half of it.
export function matchDrafts(
  prompt: string,
  drafts: ConversationMessage[],
  budget: MatchBudget = new MatchBudget(),
): ConversationMessage[] | null {
  if (drafts.length === 0) return null;
  // The drafts cover at most their own tokens, so a prompt of more than
  // twice as many is never made of them; it is split only that far (an agent
  // prompt can be megabytes long).
  const draftWords = drafts.map((d) => draftTokens(d.translation));
  const reach = Math.floor(draftWords.reduce((n, w) => n + w.length, 0) / PROMPT_COVERAGE);
  const promptWords = draftTokens(prompt, reach);
  if (promptWords.length > reach) return null;
  const ids = new Map<string, number>();
  const p = intern(promptWords, ids);
  const takenAt = new Uint8Array(p.length);
  let covered = 0;
  const kept: { draft: ConversationMessage; first: number }[] = [];
  for (const [k, draft] of drafts.entries()) {
    const d = intern(draftWords[k], ids);
    const positions = matchOne(d, p, ids.size, budget);
    if (!positions) continue;
    const overlap = positions.reduce((n, at) => n + takenAt[at], 0);
    if (overlap > positions.length / 2) continue;
    for (const at of positions) {
      if (!takenAt[at]) covered++;
      takenAt[at] = 1;
    }
    kept.push({ draft, first: positions[0] });
  }
  if (kept.length === 0 || covered < PROMPT_COVERAGE * p.length) return null;
  return kept.sort((a, b) => a.first - b.first).map((k) => k.draft);
}
