import { describe, expect, it } from "vitest";
import type { StepAction, StepOutcome } from "../backend/types";
import { message } from "../test/messages";
import { textsFor } from "../texts/useTexts";
import { lineState, shownStepText, stepMark, stepState, subRuns, summaryLine } from "./activity";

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
    ["a single read, as a sentence starts", [step("read", "src/main.rs")], "Read src/main.rs"],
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
    ["a read that ran reads as before", settled("read", "a.ts"), "k-other", "Read a.ts", "ran"],
    ["a step saved before outcomes were told ran", message({ source: "k-e", original: "e", extra: { kind: "step", action: "edit", described: false } }), undefined, "Edited e", "ran"],
  ])("alone: %s", (_name, step, waiting, line, state) => {
    expect(summaryLine(en, [step], waiting)).toBe(line);
    expect(lineState([step], waiting)).toBe(state === "ran" ? null : state);
    expect(stepState(step, waiting)).toBe(state);
  });

  it("a run of several steps carries no state of its own", () => {
    expect(lineState([settled("edit", "a", "refused"), settled("read", "b")], undefined)).toBeNull();
  });

  // The marks of steps that stopped stand side by side, so each language
  // words them alike (Japanese 「拒否」 beside 「中断」, not 「拒否済み」).
  it.each([
    ["en", ["Refused", "Interrupted", "Failed"]],
    ["ja", ["拒否", "中断", "失敗"]],
    ["ko", ["거부됨", "중단됨", "실패"]],
    ["zh-Hans", ["已拒绝", "已中断", "失败"]],
  ] as const)("marks them in one style in %s", (language, marks) => {
    const outcomes = ["refused", "interrupted", "failed"] as const;
    expect(outcomes.map((o) => stepMark(textsFor(language), settled("edit", "a", o)))).toEqual(marks);
  });

  it("other languages count them in their own words", () => {
    expect(summaryLine(ja, [settled("command", "ls"), settled("edit", "a", "refused")], undefined)).toBe("コマンドを1回実行、1件の操作を拒否");
  });
});

describe("steps without their results", () => {
  const under = (action: StepAction, original: string, described = false) =>
    message({ source: `k-${original}`, original, extra: { kind: "step", action, described, outcome: "running" } });
  const ran = (action: StepAction, original: string) =>
    message({ source: `k-${original}`, original, extra: { kind: "step", action, described: false } });

  it.each([
    ["two parallel commands, one asking and one queued", [under("command", "./deploy.sh --prod"), under("command", "rm -rf dist")], "k-./deploy.sh --prod", "Running a command, 1 step waiting for your permission"],
    ["the same before the card shows", [under("command", "./deploy.sh --prod"), under("command", "rm -rf dist")], undefined, "Running 2 commands"],
    ["an edit waiting before its card", [under("edit", "README.md")], undefined, "Editing README.md"],
    ["a command waiting before its card", [under("command", "./deploy.sh --prod")], undefined, "Running a command"],
    ["a read under way", [under("read", "cart.ts")], undefined, "Reading cart.ts"],
    ["after the steps that ran", [ran("command", "ls"), under("command", "npm test")], undefined, "Ran a command, running a command"],
    ["every kind, in order", [under("tool", "t"), under("web", "w"), under("search", "s"), under("read", "r"), under("command", "c"), under("edit", "e")], undefined, "Editing e, running a command, reading a file, searching, looking something up online, using a tool"],
    ["counts above one", [under("read", "a"), under("read", "b"), under("search", "s"), under("search", "t"), under("web", "u"), under("web", "v"), under("tool", "x"), under("tool", "y")], undefined, "Reading 2 files, running 2 searches, looking 2 things up online, using 2 tools"],
  ])("%s", (_name, steps, waiting, line) => {
    expect(summaryLine(en, steps, waiting)).toBe(line);
  });

  it("marks a described step under way beside its own words, and an undescribed one by its sentence alone", () => {
    const described = under("command", "Run the tests", true);
    expect(summaryLine(en, [described])).toBe("Run the tests");
    expect(lineState([described])).toBe("running");
    expect(lineState([under("edit", "README.md")])).toBeNull();
    expect(stepState(under("edit", "README.md"))).toBe("running");
    expect(stepState(under("edit", "README.md"), "k-README.md")).toBe("waiting");
  });

  it.each([
    ["ja", "コマンドを1件実行中、1件の操作が許可待ち", "README.mdを編集中", "cart.tsを読み込み中"],
    ["ko", "명령 1개 실행 중, 작업 1개 권한 허용 대기 중", "README.md 편집 중", "cart.ts 읽는 중"],
    ["zh-Hans", "正在运行 1 条命令，有 1 个步骤等待你授权", "正在编辑 README.md", "正在读取 cart.ts"],
  ])("says it in %s", (language, parallel, edit, read) => {
    const texts = textsFor(language);
    expect(summaryLine(texts, [under("command", "./deploy.sh --prod"), under("command", "rm -rf dist")], "k-./deploy.sh --prod")).toBe(parallel);
    expect(summaryLine(texts, [under("edit", "README.md")])).toBe(edit);
    expect(summaryLine(texts, [under("read", "cart.ts")])).toBe(read);
  });
});

describe("a command that exited with a code of its own", () => {
  const exited = (original: string, code: number) =>
    message({ source: `k-${original}`, original, extra: { kind: "step", action: "command", described: false, detail: original, outcome: "exited", exitCode: code } });

  it.each([
    ["en", "Exit code 1"],
    ["ja", "終了コード 1"],
    ["ko", "종료 코드 1"],
    ["zh-Hans", "退出码 1"],
  ])("is marked with its code, not as failed, in %s", (language, mark) => {
    const grep = exited("grep -rn foo src", 1);
    expect(summaryLine(textsFor(language), [grep])).toBe("grep -rn foo src");
    expect(lineState([grep])).toBe("exited");
    expect(stepMark(textsFor(language), grep)).toBe(mark);
  });

  it("ran, among the steps of a run", () => {
    expect(summaryLine(en, [exited("git diff --exit-code", 1), message({ source: "k-ls", original: "ls", extra: { kind: "step", action: "command", described: false } })])).toBe("Ran 2 commands");
  });
});

describe("the command a Codex step shows", () => {
  const command = (original: string) =>
    message({ source: `k-${original}`, original, translation: original, extra: { kind: "step", action: "command", described: false, detail: original } });

  it.each([
    ["codex", "bash -lc npm test", "npm test"],
    ["codex", "bash -lc 'npm test -- cart'", "npm test -- cart"],
    ["codex", "npm test", "npm test"],
    ["claude-code", "bash -lc npm test", "bash -lc npm test"],
  ] as const)("%s: %s shows %s, as the permission card does", (agent, original, shown) => {
    expect(shownStepText(command(original), agent)).toBe(shown);
  });

  it("takes the first line of the script of a command of several lines", () => {
    const step = message({ source: "k", original: "bash -lc 'npm test", translation: "bash -lc 'npm test", extra: { kind: "step", action: "command", described: false, detail: "bash -lc 'npm test\nnpm run lint'" } });
    expect(shownStepText(step, "codex")).toBe("npm test");
  });
});
