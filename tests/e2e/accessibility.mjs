// axe-core in the real engine: injected once per page, run on what is shown.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export const BLOCKING = new Set(["serious", "critical"]);

// Answers the violations, each with its rule, impact and the elements hit.
export async function axeViolations(browser) {
  if (!(await browser.execute(() => typeof window.axe === "object"))) await browser.execute(axeSource);
  const answer = await browser.executeAsync((done) => {
    window.axe
      .run(document, { resultTypes: ["violations"] })
      .then((result) =>
        done(
          result.violations.map((v) => ({
            id: v.id,
            impact: v.impact,
            help: v.help,
            nodes: v.nodes.map((n) => ({ target: n.target.join(" "), html: n.html.slice(0, 160), summary: n.failureSummary })),
          })),
        ),
      )
      .catch((error) => done({ error: String(error) }));
  });
  if (answer.error) throw new Error(`axe-core failed: ${answer.error}`);
  return answer;
}

export function describeViolation(screen, v) {
  const nodes = v.nodes.map((n) => `    ${n.target}: ${n.html}\n      ${(n.summary ?? "").replace(/\n/g, "\n      ")}`).join("\n");
  return `${screen}: [${v.impact}] ${v.id}: ${v.help}\n${nodes}`;
}
