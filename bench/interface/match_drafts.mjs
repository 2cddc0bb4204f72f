// Draft matching on the largest inputs it accepts: a prompt of 4000 tokens
// against drafts of many lengths, under the work budget, beside the time the
// unbounded window loop would take at the measured cell rate.
//   node match_drafts.mjs WEB            the report
//   node match_drafts.mjs WEB BUNDLE N   one cold match of an N-token draft (ms)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [web, bundled, coldTokens] = process.argv.slice(2);

// The same inputs in every process: words from two overlapping vocabularies,
// so alignments are partial and nothing matches.
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = (n, vocabulary) => Array.from({ length: n }, () => `w${Math.floor(random() * vocabulary)}`).join(" ");
const draft = (translation) => ({ id: "d", role: "me", original: "o", translation, date: "", working: false, error: null });
const prompt = words(4000, 400);

function timed(run) {
  const start = performance.now();
  run();
  return performance.now() - start;
}

if (bundled) {
  const { matchDrafts } = await import(pathToFileURL(bundled).href);
  const drafts = [draft(words(Number(coldTokens), 300))];
  console.log(timed(() => matchDrafts(prompt, drafts)).toFixed(2));
  process.exit(0);
}

const out = mkdtempSync(join(tmpdir(), "kavo-bench-"));
try {
  // esbuild comes with the page's own tools.
  const { build } = createRequire(join(web, "package.json"))("esbuild");
  const bundle = join(out, "matchDrafts.mjs");
  await build({
    entryPoints: [join(web, "src/stores/conversation/matchDrafts.ts")],
    bundle: true,
    format: "esm",
    platform: "node",
    outfile: bundle,
    logLevel: "error",
  });
  const { matchDrafts, MatchBudget, MATCH_CELL_BUDGET, MATCH_TABLE_CELLS } = await import(pathToFileURL(bundle).href);

  const median = (run, times = 5) => {
    const samples = Array.from({ length: times }, () => timed(run)).sort((a, b) => a - b);
    return samples[Math.floor(times / 2)];
  };
  // Cells the unbounded loop fills when nothing matches: every start.
  const unboundedCells = (d, p) => {
    const window = Math.ceil(1.5 * d);
    let cells = 0;
    for (let s = 0; s < p; s++) cells += d * (Math.min(p, s + window) - s);
    return cells;
  };

  const small = [draft(words(60, 300))];
  const unlimited = () => new MatchBudget(Number.MAX_SAFE_INTEGER);
  matchDrafts(prompt, small, unlimited());
  const cellsPerMs = unboundedCells(60, 4000) / median(() => matchDrafts(prompt, small, unlimited()));
  console.log(`interface.match_drafts.cell_rate: ${(cellsPerMs / 1000).toFixed(0)} Mcells/s`);
  console.log(`interface.match_drafts.budget: ${MATCH_CELL_BUDGET} cells, ${MATCH_TABLE_CELLS} in one table`);

  // The largest draft whose window table still fits is the costliest; the
  // sweep includes it.
  const fitting = Math.floor(Math.sqrt(MATCH_TABLE_CELLS / 1.5));
  const sizes = [5, 50, 200, 500, 1000, fitting - 10, fitting, 2000, 3000, 3999];
  let warm = { ms: 0, tokens: 0 };
  let cold = { ms: 0, tokens: 0 };
  let unbounded = 0;
  for (const tokens of sizes) {
    const drafts = [draft(words(tokens, 300))];
    matchDrafts(prompt, drafts);
    const ms = median(() => matchDrafts(prompt, drafts));
    if (ms > warm.ms) warm = { ms, tokens };
    // The page matches rarely, so a match usually runs code not yet optimised.
    const coldMs = Number(execFileSync(process.execPath, [fileURLToPath(import.meta.url), web, bundle, String(tokens)], { encoding: "utf8" }));
    if (coldMs > cold.ms) cold = { ms: coldMs, tokens };
    unbounded = Math.max(unbounded, unboundedCells(tokens, 4000) / cellsPerMs);
  }
  // Twelve candidates at once share one budget.
  const many = Array.from({ length: 12 }, () => draft(words(1500, 300)));
  const manyMs = median(() => matchDrafts(prompt, many));
  console.log(`interface.match_drafts.worst_case: ${warm.ms.toFixed(1)} ms (prompt 4000 tokens, draft ${warm.tokens} tokens)`);
  console.log(`interface.match_drafts.worst_case_cold: ${cold.ms.toFixed(1)} ms (first match in a fresh process, draft ${cold.tokens} tokens)`);
  console.log(`interface.match_drafts.twelve_drafts: ${manyMs.toFixed(1)} ms (prompt 4000 tokens, drafts of 1500 tokens)`);
  console.log(`interface.match_drafts.unbounded_estimate: ${(unbounded / 1000).toFixed(1)} s (the same loop without the budget)`);
} finally {
  rmSync(out, { recursive: true, force: true });
}
