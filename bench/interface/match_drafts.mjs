// Draft matching on the largest inputs it accepts: drafts of many lengths,
// each against the longest prompt it could still make up (up to 4000 tokens;
// a prompt the drafts cannot cover is turned down before any table is filled),
// each under its own work budget, beside the time the plain window loop (no
// skipped starts, no budget) would take at the measured cell rate.
//   node match_drafts.mjs WEB                 the report
//   node match_drafts.mjs WEB BUNDLE KIND N   one cold match of an N-token draft (ms)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [web, bundled, coldKind, coldTokens] = process.argv.slice(2);
const PROMPT_TOKENS = 4000;

// The same inputs in every process.
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = (n, vocabulary) => Array.from({ length: n }, () => `w${Math.floor(random() * vocabulary)}`);
const draft = (tokens) => ({ id: "d", role: "me", original: "o", translation: tokens.join(" "), date: "", working: false, error: null });

// Two kinds of input where nothing matches. "random": words from two
// overlapping vocabularies, so alignments are partial. "near": the prompt is
// copies of the draft with the first two of every four words swapped, so
// every window holds all the draft's words and aligns three quarters of
// them, just short of the share needed: few starts can be skipped.
function inputs(kind, tokens, promptTokens) {
  seed = 7 + tokens;
  if (kind === "random") return { prompt: words(promptTokens, 400).join(" "), drafts: [draft(words(tokens, 300))] };
  const d = words(tokens, 300);
  const copy = d.map((w, i) => (i % 4 === 0 && i + 1 < d.length ? d[i + 1] : i % 4 === 1 ? d[i - 1] : w));
  const prompt = Array.from({ length: Math.ceil(promptTokens / tokens) }, () => copy).flat().slice(0, promptTokens);
  return { prompt: prompt.join(" "), drafts: [draft(d)] };
}

function timed(run) {
  const start = performance.now();
  run();
  return performance.now() - start;
}

if (bundled) {
  const { matchDrafts, PROMPT_COVERAGE } = await import(pathToFileURL(bundled).href);
  const tokens = Number(coldTokens);
  const { prompt, drafts } = inputs(coldKind, tokens, Math.min(PROMPT_TOKENS, Math.floor(tokens / PROMPT_COVERAGE)));
  console.log(timed(() => matchDrafts(prompt, drafts)).toFixed(2));
  process.exit(0);
}

const out = mkdtempSync(join(tmpdir(), "kavo-bench-"));
try {
  // esbuild comes with the page's own tools.
  const { build } = createRequire(join(web, "package.json"))("esbuild");
  const bundle = join(out, "matchDrafts.mjs");
  const folder = join(web, "src/stores/conversation");
  await build({
    stdin: { contents: 'export * from "./matchDrafts"; export { PROMPT_COVERAGE } from "./constants";', resolveDir: folder, loader: "ts" },
    bundle: true,
    format: "esm",
    platform: "node",
    outfile: bundle,
    logLevel: "error",
  });
  const { matchDrafts, MatchBudget, MATCH_CELL_BUDGET, PROMPT_COVERAGE } = await import(pathToFileURL(bundle).href);
  // The longest prompt a draft of `tokens` could still make up.
  const reach = (tokens) => Math.min(PROMPT_TOKENS, Math.floor(tokens / PROMPT_COVERAGE));

  const median = (run, times = 5) => {
    const samples = Array.from({ length: times }, () => timed(run)).sort((a, b) => a - b);
    return samples[Math.floor(times / 2)];
  };
  // Cells the plain loop fills when nothing matches: every start.
  const plainCells = (d, p) => {
    const window = Math.ceil(1.5 * d);
    let cells = 0;
    for (let s = 0; s < p; s++) cells += d * (Math.min(p, s + window) - s);
    return cells;
  };

  // The rate at which tables are filled, without a budget.
  const rateInput = inputs("near", 1000, reach(1000));
  const rate = () => {
    const budget = new MatchBudget(Number.MAX_SAFE_INTEGER);
    const ms = timed(() => matchDrafts(rateInput.prompt, rateInput.drafts, budget));
    return budget.spent / ms;
  };
  rate();
  const cellsPerMs = [rate(), rate(), rate()].sort((a, b) => a - b)[1];
  console.log(`interface.match_drafts.cell_rate: ${(cellsPerMs / 1000).toFixed(0)} Mcells/s`);
  console.log(`interface.match_drafts.budget: ${MATCH_CELL_BUDGET} cells per draft`);

  // Up to the longest draft that still has a window inside the longest
  // prompt (2666: 1.5 times it reaches 4000 tokens), and beyond.
  const sizes = [5, 20, 50, 200, 500, 1000, 1333, 2000, 2500, 2666, 3000, 3999];
  let warm = { ms: 0, tokens: 0, kind: "" };
  let cold = { ms: 0, tokens: 0, kind: "" };
  let nearest = { ms: 0, tokens: 0 };
  let plain = 0;
  for (const kind of ["random", "near"]) {
    for (const tokens of sizes) {
      const { prompt, drafts } = inputs(kind, tokens, reach(tokens));
      matchDrafts(prompt, drafts);
      const ms = median(() => matchDrafts(prompt, drafts), 7);
      if (ms > warm.ms) warm = { ms, tokens, kind };
      if (kind === "near" && ms > nearest.ms) nearest = { ms, tokens };
      // The page matches rarely, so a match usually runs code not yet optimised.
      const args = [fileURLToPath(import.meta.url), web, bundle, kind, String(tokens)];
      const coldMs = Number(execFileSync(process.execPath, args, { encoding: "utf8" }));
      if (coldMs > cold.ms) cold = { ms: coldMs, tokens, kind };
      plain = Math.max(plain, plainCells(tokens, reach(tokens)) / cellsPerMs);
    }
  }
  // Twelve candidates for one prompt of 4000 tokens, each with its own
  // budget, all near misses of the costliest length.
  const worst = inputs("near", nearest.tokens, reach(12 * nearest.tokens));
  const many = Array.from({ length: 12 }, () => worst.drafts[0]);
  const manyMs = median(() => matchDrafts(worst.prompt, many));
  // Long drafts pasted with one word changed and words added: each must be
  // recognised.
  const pastedCases = [
    [1200, 600],
    [2000, 10],
    [3000, 1000],
  ].map(([tokens, added]) => {
    seed = 11 + tokens;
    const d = words(tokens, 300);
    const copy = [...d];
    copy[Math.floor(tokens / 2)] = "changed";
    const prompt = [...copy, ...words(added, 300)].join(" ");
    const found = matchDrafts(prompt, [draft(d)]);
    const ms = median(() => matchDrafts(prompt, [draft(d)]), 7);
    return `${tokens} + ${added}: ${ms.toFixed(1)} ms${found ? "" : " NOT RECOGNISED"}`;
  });
  console.log(`interface.match_drafts.long_pasted: ${pastedCases.join(", ")} (draft words + words added, one changed)`);
  console.log(`interface.match_drafts.worst_case: ${warm.ms.toFixed(1)} ms (prompt ${reach(warm.tokens)} tokens, ${warm.kind} draft of ${warm.tokens} tokens)`);
  console.log(`interface.match_drafts.worst_case_cold: ${cold.ms.toFixed(1)} ms (first match in a fresh process, ${cold.kind} draft of ${cold.tokens} tokens)`);
  console.log(`interface.match_drafts.twelve_drafts: ${manyMs.toFixed(1)} ms (prompt ${reach(12 * nearest.tokens)} tokens, twelve near drafts of ${nearest.tokens} tokens)`);
  console.log(`interface.match_drafts.unbounded_estimate: ${(plain / 1000).toFixed(1)} s (the plain loop without the budget)`);
} finally {
  rmSync(out, { recursive: true, force: true });
}
