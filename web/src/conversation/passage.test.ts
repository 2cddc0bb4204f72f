import { describe, expect, it } from "vitest";
import { message } from "../test/messages";
import type { ConversationMessage } from "../stores/conversation/types";
import { passageValues } from "./passage";

const reply = (original: string, translation = "") => message({ source: original, original, translation });
// A reply the agent wrote in the user's language: both sides hold it.
const own = (text: string) => message({ source: text, original: text, translation: text });

describe("the texts a passage group copies", () => {
  it.each<[string, ConversationMessage[], string]>([
    ["translated replies", [reply("Done.", "끝났습니다."), reply("Tests pass.", "테스트 통과.")], "Done.\n\nTests pass."],
    ["a reply written in the user's language among translated ones", [reply("Done.", "끝났습니다."), own("빌드를 고쳤어요."), reply("Tests pass.", "테스트 통과.")], "Done.\n\nTests pass."],
    ["an untranslated reply among them", [reply("Done.", "끝났습니다."), reply("Tests pass.")], "Done.\n\nTests pass."],
    ["only replies in the user's language", [own("빌드를 고쳤어요.")], ""],
  ])("the other language's copy holds only text in that language: %s", (_name, group, other) => {
    expect(passageValues(group, new Map())?.otherText).toBe(other);
  });
});
