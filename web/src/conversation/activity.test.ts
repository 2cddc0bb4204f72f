import { describe, expect, it } from "vitest";
import type { StepAction, StepOutcome } from "../backend/types";
import { message } from "../test/messages";
import { textsFor } from "../texts/useTexts";
import { lineState, stepState, subRuns, summaryLine } from "./activity";

const en = textsFor("en");
const step = (action: StepAction, original: string, described = false, translation = "") =>
  message({ source: original, original, translation, extra: { kind: "step", action, described } });

describe("activity summary", () => {
  it("sums undescribed steps together and gives a described step its own line", () => {
    const steps = [step("command", "npm test"), step("command", "npm run build"), step("read", "a.ts"), step("command", "x", true, "빌드를 실행합니다")];
    expect(subRuns(steps).map((run) => summaryLine(en, run))).toEqual(["Ran 2 commands, read a file", "빌드를 실행합니다"]);
  });

  it.each([
    ["distinct edited names, two spelled out", [step("edit", "a"), step("edit", "b"), step("edit", "c"), step("edit", "a")], "Edited a, b and 1 more"],
    ["a single read, not capitalised", [step("read", "src/main.rs")], "read src/main.rs"],
    ["every kind in order", [step("tool", "t"), step("web", "w"), step("search", "s"), step("read", "r"), step("command", "c"), step("edit", "e")], "Edited e, ran a command, read a file, searched, looked something up online, used a tool"],
    ["counts above one", [step("search", "s"), step("search", "t"), step("web", "u"), step("web", "v"), step("tool", "x"), step("tool", "y")], "Searched 2 times, looked 2 things up online, used 2 tools"],
    ["a described step untranslated shows its original", [step("command", "Run the tests", true)], "Run the tests"],
  ])("%s", (_name, steps, line) => {
    expect(summaryLine(en, steps)).toBe(line);
  });

  it.each([
    ["ja", "rates.ts、cart.tsほか2件を編集、コマンドを1回実行"],
    ["ko", "rates.ts, cart.ts 외 2개 파일 편집, 명령 1개 실행"],
    ["zh-Hans", "编辑了 rates.ts、cart.ts 等 4 个文件，运行了 1 条命令"],
  ])("lists the edited files as %s does", (language, line) => {
    const edits = ["rates.ts", "cart.ts", "tax.ts", "rates.ts", "api.ts"].map((name) => step("edit", name));
    expect(summaryLine(textsFor(language), [...edits, step("command", "ls")])).toBe(line);
  });

  it("counts a message that is not a step as a tool", () => {
    expect(summaryLine(en, [message({ original: "?" }), step("command", "ls")])).toBe("Ran a command, used a tool");
  });
});

describe("steps that did not run", () => {
  const settled = (action: StepAction, original: string, outcome?: StepOutcome, described = false) =>
    message({ source: `k-${original}`, original, extra: { kind: "step", action, described, ...(outcome ? { outcome } : {}) } });
  const ja = textsFor("ja");

  it.each([
    ["a refused edit is not an edit", [settled("edit", "README.md", "refused"), settled("read", "a.ts")], undefined, "Read a file, 1 step refused"],
    ["a failed fetch is no lookup", [settled("web", "https://tax.example.org", "failed"), settled("web", "rates")], undefined, "Looked something up online, 1 step failed"],
    ["a command in an aborted turn did not run", [settled("command", "npm test", "interrupted"), settled("command", "ls")], undefined, "Ran a command, 1 step interrupted"],
    ["the step waiting for approval has not run", [settled("command", "ls"), settled("command", "npm test")], "k-npm test", "Ran a command, 1 step waiting for your permission"],
    ["every kind of step that did not run, after those that did", [settled("edit", "a", "refused"), settled("edit", "b", "refused"), settled("web", "w", "failed"), settled("command", "c", "interrupted"), settled("command", "d"), settled("tool", "t")], "k-d", "Used a tool, 2 steps refused, 1 step failed, 1 step interrupted, 1 step waiting for your permission"],
    ["a step with an outcome is not waiting", [settled("command", "ls", "refused"), settled("read", "x")], "k-ls", "Read a file, 1 step refused"],
  ])("%s", (_name, steps, waiting, line) => {
    expect(summaryLine(en, steps, waiting)).toBe(line);
  });

  it.each([
    ["a refused edit shows its file", settled("edit", "README.md", "refused"), undefined, "README.md", "refused"],
    ["a described step keeps its description", settled("command", "Run the tests", "failed", true), undefined, "Run the tests", "failed"],
    ["the waiting command shows its own text", settled("command", "npm test -- cart"), "k-npm test -- cart", "npm test -- cart", "waiting"],
    ["a read that ran reads as before", settled("read", "a.ts"), "k-other", "read a.ts", "ran"],
    ["a step saved before outcomes were told ran", message({ source: "k-e", original: "e", extra: { kind: "step", action: "edit", described: false } }), undefined, "Edited e", "ran"],
  ])("alone: %s", (_name, step, waiting, line, state) => {
    expect(summaryLine(en, [step], waiting)).toBe(line);
    expect(lineState([step], waiting)).toBe(state);
    expect(stepState(step, waiting)).toBe(state);
  });

  it("a run of several steps carries no state of its own", () => {
    expect(lineState([settled("edit", "a", "refused"), settled("read", "b")], undefined)).toBe("ran");
  });

  it("other languages count them in their own words", () => {
    expect(summaryLine(ja, [settled("command", "ls"), settled("edit", "a", "refused")], undefined)).toBe("コマンドを1回実行、1件の操作を拒否");
  });
});
