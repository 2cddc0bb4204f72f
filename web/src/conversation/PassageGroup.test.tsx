import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { StepAction } from "../backend/types";
import { foldTasks } from "../stores/conversation/queries";
import type { ConversationMessage } from "../stores/conversation/types";
import { message } from "../test/messages";
import { PassageGroup } from "./PassageGroup";
import { renderInScope, setApp } from "./testScope";

beforeEach(() => setApp());

function draw(messages: ConversationMessage[], latest = true, awaited: string[] = [], waiting?: string) {
  return renderInScope(
    <PassageGroup messages={messages} latest={latest} awaited={new Set(awaited)} tasks={foldTasks(messages)} waiting={waiting} />,
  );
}

async function menuItems(target: HTMLElement): Promise<string[]> {
  fireEvent.contextMenu(target);
  const menu = await screen.findByRole("menu");
  return within(menu)
    .getAllByRole("menuitem")
    .map((item) => item.textContent ?? "");
}

const step = (action: StepAction, original: string, translation = "") =>
  message({ source: `k-${original}`, original, translation, extra: { kind: "step", action, described: false } });

describe("PassageGroup", () => {
  it.each([
    ["ko", ["영어 복사", "한국어 복사"]],
    ["ja", ["英語をコピー", "韓国語をコピー"]],
    ["zh-Hans", ["复制英文", "复制韩文"]],
  ])("names the languages of the copy items in %s", async (ui, items) => {
    setApp(ui);
    draw([message({ id: "d1", role: "me", original: "빌드를 고쳐 줘", translation: "Fix the build" })]);
    expect((await menuItems(screen.getByText("빌드를 고쳐 줘"))).slice(0, 2)).toEqual(items);
  });

  it("draws no empty bubble for messages without text", () => {
    const { container } = draw([message({ role: "ai", source: "a" }), message({ role: "ai", source: "b" })]);
    expect(container).toBeEmptyDOMElement();
    const user = draw([message({ role: "me", source: "c" })]);
    expect(user.container).toBeEmptyDOMElement();
  });

  it("shows an untranslated draft as not sent, its copy disabled until the translation is there", async () => {
    const draft = message({ id: "d1", role: "me", original: "빌드를 고쳐 줘", working: true });
    const { rerenderInScope, actions } = draw([draft]);
    expect(screen.getByText("Not sent yet")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Copy English" })).toBeDisabled();
    expect(screen.getByText("빌드를 고쳐 줘").closest("[lang]")).toHaveAttribute("lang", "ko");
    // While it works the menu offers no translate item.
    expect(await menuItems(screen.getByText("빌드를 고쳐 줘"))).toEqual(["Copy English", "Copy Korean", "Remove from conversation"]);
    await userEvent.keyboard("{Escape}");

    const done = { ...draft, translation: "Fix the build", working: false };
    rerenderInScope(<PassageGroup messages={[done]} latest awaited={new Set()} tasks={new Map()} />);
    const copy = screen.getByRole("button", { name: "Copied" });
    expect(copy).toBeEnabled();
    expect(screen.getByText("Fix the build").closest("[lang]")).toHaveAttribute("lang", "en");
    expect(await menuItems(screen.getByText("빌드를 고쳐 줘"))).toEqual([
      "Copy English",
      "Copy Korean",
      "Translate again",
      "Remove from conversation",
    ]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Translate again" }));
    expect(actions.retry).toHaveBeenCalledWith("d1");
  }, 20_000);

  it("shows a session prompt already in the user's language once, with Copy and no Translate again", async () => {
    draw([message({ role: "me", source: "p", original: "그대로", translation: "그대로" })]);
    expect(screen.getAllByText("그대로")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
    expect(await menuItems(screen.getByText("그대로"))).toEqual(["Copy"]);
  });

  it("gives an agent group its runs: steps summed, a reply, and the original on request", async () => {
    const group = [
      step("command", "npm test", "npm 테스트"),
      step("command", "npm run build", "npm 빌드"),
      step("read", "a.ts", "a.ts"),
      message({ id: "r", source: "r", original: "All green.", translation: "모두 통과했습니다." }),
    ];
    const { actions } = draw(group);
    expect(screen.getByText("Ran 2 commands, read a file")).toBeInTheDocument();
    expect(screen.getByText("모두 통과했습니다.").closest("[lang]")).toHaveAttribute("lang", "ko");
    expect(screen.queryByText("All green.")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Original" }));
    expect(screen.getByText("All green.").closest("[lang]")).toHaveAttribute("lang", "en");
    expect(screen.getByRole("button", { name: "Hide original" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(actions.copy).toHaveBeenCalledWith("모두 통과했습니다.");
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
  });

  it("offers Translate for untranslated history and sends its ids", async () => {
    const group = [step("read", "b.ts"), message({ id: "u", source: "u", original: "Earlier reply" })];
    group[0].id = "s";
    const { actions } = draw(group);
    await userEvent.click(screen.getByRole("button", { name: "Translate" }));
    expect(actions.translateHistory).toHaveBeenCalledWith(["s", "u"]);
    expect(await menuItems(screen.getByText("Earlier reply"))).toEqual(["Copy English", "Translate"]);
  });

  it.each([
    ["a session prompt not yet translated back", () => [message({ role: "me", source: "p", original: "", translation: "Fix the build" })], "Fix the build", ["Copy English", "Translate"]],
    ["an agent reply not yet translated", () => [message({ source: "r", original: "Earlier reply" })], "Earlier reply", ["Copy English", "Translate"]],
    ["a translated agent reply", () => [message({ source: "r", original: "Done.", translation: "끝났습니다." })], "끝났습니다.", ["Copy Korean", "Copy English", "Show original", "Translate again"]],
    ["a translated session prompt", () => [message({ role: "me", source: "p", original: "빌드 고쳐", translation: "Fix the build" })], "빌드 고쳐", ["Copy English", "Copy Korean"]],
    ["a typed draft, translated", () => [message({ role: "me", original: "빌드 고쳐", translation: "Fix the build" })], "빌드 고쳐", ["Copy English", "Copy Korean", "Translate again", "Remove from conversation"]],
  ])("offers in the menu of %s only what acts", async (_name, group, shown, items) => {
    draw(group());
    expect(await menuItems(screen.getByText(shown, { exact: false }))).toEqual(items);
  });

  it("shows a failed translation with Try again and the way to the Account tab", async () => {
    const failed = message({ id: "f", source: "f", original: "Reply", error: { code: "signed_out", detail: "" } });
    const { actions } = draw([failed]);
    expect(screen.getByRole("alert")).toHaveTextContent("This computer is not signed in.");
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(actions.retry).toHaveBeenCalledWith("f");
    expect(screen.getByRole("button", { name: "Open Account" })).toBeInTheDocument();
  });

  it.each([
    ["network", "Could not reach Kavo.", null],
    ["server_unreachable", "Could not reach Kavo.", null],
    ["busy", "The translation service is busy", null],
    ["bad_api_key", "The service rejected the API key.", "Open Settings"],
    ["not_configured", "The translation service is not set up yet.", "Open Settings"],
  ])("a failed draft (%s) offers the way to Settings only where Settings can mend it", (code, text, way) => {
    draw([message({ id: "d", role: "me", original: "빌드를 고쳐 줘", error: { code, detail: null } })]);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^Open / })?.textContent ?? null).toBe(way);
  });

  it("draws a question with its translated options, the English labels and the own-words box", async () => {
    const question = message({
      id: "q",
      source: "q",
      original: "Which one?\n1. Yes\n2. No",
      translation: "어느 쪽?\n1. 예\n2. 아니요",
      extra: { kind: "question", call: "c", ask: "Which one?", options: ["Yes", "No"], multiple: false },
    });
    const { actions } = draw([question], true, ["q"]);
    expect(screen.getByText("Claude Code is asking")).toBeInTheDocument();
    expect(screen.getByText("Waiting for your answer in Claude Code")).toBeInTheDocument();
    expect(screen.getByText("어느 쪽?")).toBeInTheDocument();
    expect(screen.getByText("예")).toBeInTheDocument();
    expect(screen.getByText("Yes")).toHaveAttribute("lang", "en");
    const box = screen.getByRole("textbox", { name: "Other" });
    expect(box).toHaveAttribute("placeholder", "Write your own answer in Korean, then press Enter to translate it");
    await userEvent.type(box, "둘 다{Enter}");
    expect(actions.answerInOwnWords).toHaveBeenCalledWith("q", "둘 다");
  });

  it("shows a translation without the numbered list whole, with the English labels as the items", () => {
    const question = message({
      source: "q",
      original: "Pick one",
      translation: "하나 고르세요",
      extra: { kind: "question", call: "c", ask: "Pick", options: ["Alpha", "Beta"], multiple: true },
    });
    draw([question]);
    expect(screen.getByText("하나 고르세요")).toBeInTheDocument();
    expect(screen.getByText("Alpha")).toHaveAttribute("lang", "en");
    expect(screen.getByText("You can choose more than one.")).toBeInTheDocument();
  });

  it("marks picked options chosen and shows no typed answer", () => {
    const question = message({
      source: "q",
      original: "Which?",
      translation: "Which?",
      extra: { kind: "question", call: "c", ask: "Which?", options: ["A", "B", "C"], multiple: true, answer: { picked: ["A, B"], dismissed: false } },
    });
    draw([question]);
    expect(screen.getAllByLabelText("Answered")).toHaveLength(2);
    expect(screen.getByText("C").closest("li")).toHaveTextContent("3.");
    expect(screen.queryByText("Your answer")).toBeNull();
  });

  it("draws a superseded task list nowhere and the current one as a card", () => {
    const list = message({ id: "t1", source: "t1", original: "1. Read\n2. Write", extra: { kind: "tasks", change: { to: "list", states: ["pending", "pending"] } } });
    const advance = message({ id: "t2", source: "t2", original: "", extra: { kind: "tasks", change: { to: "advance" } } });
    draw([list, advance]);
    expect(screen.getAllByText("Tasks")).toHaveLength(1);
    expect(screen.getByText("0 of 2 done")).toBeInTheDocument();
    expect(screen.getByText("Read")).toHaveClass("font-medium");
  });

  it("shows a refused edit as refused, not as edited, and marks it in the list", async () => {
    const refused = message({ source: "e", original: "README.md", translation: "README.md", extra: { kind: "step", action: "edit", described: false, outcome: "refused" } });
    draw([refused, message({ source: "r", original: "Understood.", translation: "알겠습니다." })]);
    expect(screen.queryByText(/Edited/)).toBeNull();
    expect(screen.getByText("README.md").closest("[data-step-line]")).toHaveTextContent("Refused");

    draw([refused, step("read", "a.ts", "a.ts")]);
    const line = screen.getByRole("button", { name: /1 step refused/ });
    await userEvent.click(line);
    expect(within(screen.getByRole("list")).getByText("Refused")).toBeInTheDocument();
  });

  it("offers Copy with a language only where every text it copies is in that language", async () => {
    draw([
      message({ source: "r1", original: "First reply.", translation: "첫 답변." }),
      message({ source: "r2", original: "Second reply." }),
    ]);
    expect(await menuItems(screen.getByText("첫 답변."))).toEqual(["Copy", "Copy English", "Show original", "Translate"]);
  });

  it("copies under Copy English only the English, not a reply the agent wrote in Korean", async () => {
    const { actions } = draw([
      message({ source: "r1", original: "Done.", translation: "끝났습니다." }),
      message({ source: "r2", original: "빌드를 고쳤어요.", translation: "빌드를 고쳤어요." }),
    ]);
    fireEvent.contextMenu(screen.getByText("끝났습니다."));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Copy English" }));
    expect(actions.copy).toHaveBeenCalledWith("Done.");
  });

  it("marks a translation made in another language than the user's with its own, and offers to translate it", async () => {
    draw([message({ id: "r", source: "r", original: "Done.", translation: "終わりました。", language: "ja" })]);
    expect(screen.getByText("終わりました。").closest("[lang]")).toHaveAttribute("lang", "ja");
    expect(screen.getByRole("button", { name: "Translate" })).toBeInTheDocument();
    cleanup();
    draw([message({ id: "p", role: "me", source: "p", original: "直して", translation: "Fix it", language: "ja" })]);
    expect(screen.getByText("直して").closest("[lang]")).toHaveAttribute("lang", "ja");
    cleanup();
    draw([message({ id: "r2", source: "r2", original: "Done.", translation: "끝났습니다.", language: "ko" })]);
    expect(screen.getByText("끝났습니다.").closest("[lang]")).toHaveAttribute("lang", "ko");
    expect(screen.queryByRole("button", { name: "Translate" })).toBeNull();
  });

  it("marks a plan and a question translated in another language than the user's with their own", async () => {
    draw([message({ id: "pl", source: "pl", original: "Plan: fix it.", translation: "計画：直します。", language: "ja", extra: { kind: "plan", call: "c" } })]);
    expect(screen.getByText("計画：直します。").closest("[lang]")).toHaveAttribute("lang", "ja");
    cleanup();
    draw([
      message({
        id: "q",
        source: "q",
        original: "Which one?",
        translation: "どちらにしますか？",
        language: "ja",
        extra: { kind: "question", call: "c", ask: "Which one?", options: ["Yes", "No"], multiple: false },
      }),
    ]);
    expect(screen.getByText("どちらにしますか？").closest("[lang]")).toHaveAttribute("lang", "ja");
  });

  it("names no language on Copy for a translation made in another than the user's", async () => {
    draw([message({ id: "r", source: "r", original: "Done.", translation: "終わりました。", language: "ja" })]);
    expect((await menuItems(screen.getByText("終わりました。")))[0]).toBe("Copy");
  });

  it("offers no Copy under a run of steps, which has no text to copy", async () => {
    draw([step("command", "npm test", "npm test"), step("read", "a.ts", "a.ts")], true);
    expect(screen.queryByRole("button", { name: /^Copy/ })).toBeNull();
    fireEvent.contextMenu(screen.getByText("Ran a command, read a file"));
    expect(screen.queryByRole("menu")).toBeNull();

    const described = message({ id: "s", source: "s", original: "Run the tests", extra: { kind: "step", action: "command", described: true, detail: "npm test" } });
    draw([described], true);
    expect(screen.getAllByRole("button", { name: "Translate" })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: /^Copy/ })).toBeNull();
    expect(await menuItems(screen.getByText("Run the tests"))).toEqual(["Translate"]);
  });

  it.each([
    ["an edit", step("edit", "README.md", "README.md"), "Edited README.md"],
    ["a read", step("read", "cart.ts", "cart.ts"), "Read cart.ts"],
    ["an edit waiting for permission", message({ source: "w", original: "README.md", translation: "README.md", extra: { kind: "step", action: "edit", described: false, outcome: "running" } }), "README.md"],
  ])("draws a lone step that has nothing more to show as a plain line: %s", (_name, lone, line) => {
    draw([lone], true, [], "w");
    expect(screen.getByText(line).closest("[data-step-line]")).toBeInTheDocument();
    expect(screen.queryByRole("button", { expanded: false })).toBeNull();
  });

  it("opens a lone step onto what its line does not say, and only that", async () => {
    draw([step("command", "npm test", "npm test")]);
    await userEvent.click(screen.getByRole("button", { name: "Ran a command" }));
    expect(within(screen.getByRole("list")).getByText("npm test")).toBeInTheDocument();

    const described = message({ source: "d", original: "Run the tests", translation: "테스트를 실행합니다", extra: { kind: "step", action: "command", described: true, detail: "npm test -- cart" } });
    draw([described]);
    await userEvent.click(screen.getByRole("button", { name: "테스트를 실행합니다" }));
    expect(screen.getAllByText("테스트를 실행합니다")).toHaveLength(1);
    expect(screen.getByText("npm test -- cart")).toBeInTheDocument();
  });

  it("says the step the agent waits to have approved is waiting, and counts it once it ran", () => {
    const group = [step("read", "a.ts", "a.ts"), step("command", "npm test", "npm test")];
    const { rerenderInScope } = draw(group, true, [], "k-npm test");
    expect(screen.getByText("Read a file, 1 step waiting for your permission")).toBeInTheDocument();
    expect(screen.queryByText(/Ran a command/)).toBeNull();
    rerenderInScope(<PassageGroup messages={group} latest awaited={new Set()} tasks={new Map()} />);
    expect(screen.getByText("Ran a command, read a file")).toBeInTheDocument();
  });
});
