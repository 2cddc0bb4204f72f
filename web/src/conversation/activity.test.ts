import { describe, expect, it } from "vitest";
import type { StepAction } from "../backend/types";
import { message } from "../test/messages";
import { textsFor } from "../texts/useTexts";
import { subRuns, summaryLine } from "./activity";

const en = textsFor("en");
const step = (action: StepAction, original: string, described = false, translation = "") =>
  message({ source: original, original, translation, extra: { kind: "step", action, described } });

describe("activity summary", () => {
  it("sums undescribed steps together and gives a described step its own line", () => {
    const steps = [step("command", "npm test"), step("command", "npm run build"), step("read", "a.ts"), step("command", "x", true, "빌드를 실행합니다")];
    expect(subRuns(steps).map((run) => summaryLine(en, run))).toEqual(["Ran 2 commands, read a file", "빌드를 실행합니다"]);
  });

  it.each([
    ["distinct edited names, two spelled out", [step("edit", "a"), step("edit", "b"), step("edit", "c"), step("edit", "a")], "Edited a, b 1 more"],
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
