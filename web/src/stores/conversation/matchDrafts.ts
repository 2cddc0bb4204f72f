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

// Common-subsequence table cells one draft may fill against one prompt, and
// the most one table may hold (the table is kept between matches: allocating
// a large one costs more than filling it). A long prompt and a long draft can
// need billions of cells; past the table limit only an exact run counts, and
// when a draft's cells run out its best match so far stands. Each draft has
// its own cells, so unrelated drafts before it cannot use up its search.
// bench/run interface measures the worst case within them.
export const MATCH_CELL_BUDGET = 3_000_000;
export const MATCH_TABLE_CELLS = 2_000_000;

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
    if (cells > this.left || cells > MATCH_TABLE_CELLS) {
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

// With the border row and column of a table within the limit.
const LARGEST_TABLE = MATCH_TABLE_CELLS + 2 * MAX_PROMPT_TOKENS + 1;
let table = new Uint16Array(0);

// Longest common subsequence of d and p[start, end), read from the start:
// the prompt positions of the tokens taken.
function align(d: Ids, p: Ids, start: number, end: number): number[] {
  const n = d.length;
  const cols = end - start + 1;
  const need = (n + 1) * cols;
  if (table.length < need) table = new Uint16Array(Math.min(LARGEST_TABLE, need * 2));
  const t = table;
  const w = p.subarray(start, end);
  t.fill(0, n * cols, (n + 1) * cols);
  for (let i = n - 1; i >= 0; i--) {
    const row = i * cols;
    const below = row + cols;
    const di = d[i];
    let right = 0;
    t[row + cols - 1] = 0;
    for (let j = cols - 2; j >= 0; j--) {
      let cell: number;
      if (di === w[j]) cell = t[below + j + 1] + 1;
      else {
        const down = t[below + j];
        cell = down >= right ? down : right;
      }
      t[row + j] = cell;
      right = cell;
    }
  }
  const taken: number[] = [];
  let i = 0;
  let j = 0;
  while (i < d.length && j < cols - 1) {
    if (d[i] === p[start + j]) {
      taken.push(start + j);
      i++;
      j++;
    } else if (t[(i + 1) * cols + j] >= t[i * cols + j + 1]) i++;
    else j++;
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
      const taken = align(d, p, s, end);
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
